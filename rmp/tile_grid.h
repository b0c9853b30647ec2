#pragma once
// Placing a map on the world-wide tile grid: one grid cell is 256 x 256 pixels of that map.
#include <cstdint>

#include "catalogue/map_catalogue.h"

namespace karovel::rmp {

constexpr int TileSize = 256;
// The two-level tile index holds at most 99 keys and 100 leaves of 70 tiles.
constexpr int32_t MaxLayerTiles = 7099;

// Nearest integer, ties to the even one (12.5 gives 12, -2.5 gives -2).
double RoundHalfEven(double value);

struct TileGrid {
  double tileLonSpan = 0;  // degrees of longitude of one tile
  double tileLatSpan = 0;  // degrees of latitude of one tile, positive
  int latSign = 0;         // sign of latPerPixel; -1 for north up
  int32_t firstColumn = 0;
  int32_t firstRow = 0;
  int32_t firstPixelX = 0;  // image x of the first tile column's left edge (0 or negative)
  int32_t firstPixelY = 0;  // image y of the first tile row's top edge (0 or negative)
  int32_t tilesAcross = 0;
  int32_t tilesDown = 0;

  int64_t TileCount() const { return int64_t(tilesAcross) * tilesDown; }
  bool operator==(const TileGrid&) const = default;
};

// Where the top-left corner of the grid's first tile lies in a picture of that placement, in its pixels
// (before the grid rounds it to whole pixels).
catalogue::PixelPoint TileCorner(const catalogue::Placement& placement, const TileGrid& grid);

// The grid placement of a map whose image is width x height pixels. A calibration that cannot be placed
// (a zero or non-finite value, a grid position beyond 32 bits) throws std::domain_error.
TileGrid PlaceOnGrid(const catalogue::MapEntry& entry, int32_t width, int32_t height);

// Why a calibrated map cannot be written as a layer: the grid has no place for it (a zero or
// non-finite value, a position beyond 32 bits), the tiles are north up and east right only, and the
// world grid ends at the poles and at longitude 180 (half a pixel past them is still on it: the
// placement snaps the picture to whole pixels).
enum class Refusal { None, OffTheGrid, NotNorthUp, PastAPole, PastTheAntimeridian };
Refusal CheckWritable(const catalogue::MapEntry& entry, int32_t width, int32_t height);

}  // namespace karovel::rmp
