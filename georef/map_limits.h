#pragma once
// What a north-up grid becomes in the catalogue, and whether it fits one RMP layer.
#include <string>

#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "georef/north_up_warp.h"

namespace karovel::georef {

// The calibration of a picture on grid (calibrated, with its size).
catalogue::MapEntry EntryOf(const NorthUpGrid& grid);

// True when a picture on grid stays below MaxNorthUpBytes and within one layer's tiles; otherwise an
// "Error" message naming `who` (a map or a file) and the cause.
bool FitsOneLayer(const std::string& who, const NorthUpGrid& grid, MessageSink& messages);

// The pixel of (lon, lat) on grid, rounded and kept within 32 bits.
void PixelOnGrid(const NorthUpGrid& grid, double lon, double lat, int32_t& x, int32_t& y);

}  // namespace karovel::georef
