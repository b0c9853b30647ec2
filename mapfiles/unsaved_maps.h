#pragma once
// Whether closing the maps would lose work: the maps are compared, as Save All Maps would write them,
// with the same text kept at their last save or load. Every change a map file holds counts (points,
// calibration, names, pictures, maps added or removed); what it does not hold (the selected map, the
// current row) does not, and neither does a value written back unchanged.
#include <string>

#include "catalogue/map_catalogue.h"

namespace karovel::mapfiles {

// The records of every map, as Save All Maps writes them.
std::string SavedForm(const catalogue::MapCatalogue& catalogue);

// True when there is a map and the maps differ from savedForm (a SavedForm taken earlier; "" for none).
bool HasUnsavedMaps(const catalogue::MapCatalogue& catalogue, const std::string& savedForm);

}  // namespace karovel::mapfiles
