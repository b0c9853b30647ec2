#pragma once
// What a north-up grid becomes in the catalogue, and whether it fits one RMP layer.
#include <array>
#include <string>
#include <vector>

#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "georef/north_up_warp.h"

namespace karovel::georef {

// The multiple of 360 degrees that brings lon into -180 to 180 (a file may give longitudes as 0 to 360).
double WrapShift(double lon);

// The calibration of a picture on grid (calibrated, with its size), its longitudes within -180 to 180.
catalogue::MapEntry EntryOf(const NorthUpGrid& grid);

// False, after an "Error" naming `who` and the cause, when a source of that extent cannot become
// north-up maps on latitude/longitude: it shows a pole, or it lies across longitude 180 and may not be
// split there.
bool PlaceableOnLatLon(const std::string& who, const NorthUpExtent& extent, MessageSink& messages,
                       bool splitAt180 = false);

// True when the extent reaches from one side of longitude 180 to the other.
bool LiesAcross180(const NorthUpExtent& extent);

// The grids west and east of longitude 180 of an extent that lies across it, as TileAlignedGrid makes
// them: the west one ends within a pixel west of the line, the east one begins on it.
std::array<NorthUpGrid, 2> SplitAt180(const NorthUpExtent& extent);

// The grids of the north-up pictures of an extent, as TileAlignedGrid makes them: one, or with splitAt180
// for an extent across longitude 180 the two of SplitAt180. Empty after an "Error" naming `who` when
// the extent cannot be placed (PlaceableOnLatLon) or a picture would not fit one layer (FitsOneLayer).
std::vector<NorthUpGrid> NorthUpGrids(const std::string& who, const NorthUpExtent& extent,
                                      MessageSink& messages, bool splitAt180);

// The side of longitude 180 of SplitAt180's grid k: "west", "east".
inline const char* SideOf180(size_t k) { return k == 0 ? "west" : "east"; }

// The picture of one side of longitude 180: "-" and the side before the extension of target.
std::string HalfPath(const std::string& target, const std::string& side);

// A map of a picture on grid: its calibration and its four corner pixels as active points.
catalogue::MapRecord CornerRecord(const NorthUpGrid& grid);

// True when a picture on grid stays below MaxNorthUpBytes and within one layer's tiles; otherwise an
// "Error" message naming `who` (a map or a file) and the cause.
bool FitsOneLayer(const std::string& who, const NorthUpGrid& grid, MessageSink& messages);

// The north-up grid at the extent's steps that covers it, its origin on the build's tile grid of its own
// scale (-180 degrees longitude and 90 degrees latitude plus whole pixels, longitudes taken after
// WrapShift), so that placing the picture on the tile grid moves it not at all; its edges lie within a
// pixel outside the extent's.
NorthUpGrid TileAlignedGrid(const NorthUpExtent& extent);

// The pixel of a position on a grid (as Placement::NearestCentre gives it), rounded and kept within 32 bits.
void PixelOnGrid(catalogue::PixelPoint position, int32_t& x, int32_t& y);

}  // namespace karovel::georef
