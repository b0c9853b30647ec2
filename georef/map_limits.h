#pragma once
// What a north-up grid becomes in the catalogue, and whether it fits one RMP layer.
#include <string>
#include <vector>

#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "georef/north_up_warp.h"

namespace karovel::georef {

// The calibration of a picture on grid (calibrated, with its size).
catalogue::MapEntry EntryOf(const NorthUpGrid& grid);

// True when a picture on grid stays below MaxNorthUpBytes and within one layer's tiles; otherwise an
// "Error" message naming `who` (a map or a file) and the cause.
bool FitsOneLayer(const std::string& who, const NorthUpGrid& grid, MessageSink& messages);

// The shift s (0 to 1 pixel) of a grid's origin along one axis that makes the points' largest residual
// smallest. landed[k] is where point k's pixel falls and typed[k] where its typed coordinate lies, both
// in pixels from the extent's edge; with the shift, point k is carried to pixel round(landed[k] + s) and
// its residual is that pixel less typed[k] + s. 0 when there are no points.
double BestShift(const std::vector<double>& landed, const std::vector<double>& typed);

// The pixel of (lon, lat) on grid, rounded and kept within 32 bits.
void PixelOnGrid(const NorthUpGrid& grid, double lon, double lat, int32_t& x, int32_t& y);

}  // namespace karovel::georef
