#include "mapfiles/unsaved_maps.h"

#include "mapfiles/map_file.h"

namespace karovel::mapfiles {

std::string SavedForm(const catalogue::MapCatalogue& catalogue) {
  return MapFileText(catalogue, 1, catalogue.mapCount);
}

bool HasUnsavedMaps(const catalogue::MapCatalogue& catalogue, const std::string& savedForm) {
  // An empty list has nothing to lose, whatever was saved before it was emptied.
  return catalogue.mapCount > 0 && SavedForm(catalogue) != savedForm;
}

}  // namespace karovel::mapfiles
