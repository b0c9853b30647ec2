#pragma once
// Splitting a map whose tile grid holds more tiles than one layer into layers: rectangles of whole tiles
// of the map's grid, each written as a layer of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "rmp/tile_grid.h"

namespace karovel::rmp {

// Tiles of the map's grid, 0-based: columns column .. column + across - 1, rows row .. row + down - 1.
struct LayerRect {
  int32_t column = 0, row = 0, across = 0, down = 0;
  int64_t TileCount() const { return int64_t(across) * down; }
  bool operator==(const LayerRect&) const = default;
};

// Rectangles of at most maxTiles tiles covering the grid, in row-major order of their top-left tiles: a
// regular grid of equal rectangles, the widest that need the fewest, unless bands of whole tile rows (or
// of whole tile columns), each cut into as few near-equal rectangles as its height allows, need fewer.
// A grid within maxTiles gives itself.
std::vector<LayerRect> SplitIntoLayers(const TileGrid& grid, int32_t maxTiles = MaxLayerTiles);

// The index of the rectangle holding tile (column, row) of the grid; rects.size() when none does.
size_t LayerOf(const std::vector<LayerRect>& rects, int32_t column, int32_t row);

// The grid of one rectangle: its first column and row on the world grid and its first pixel.
TileGrid LayerGrid(const TileGrid& grid, const LayerRect& rect);

// The map entry a layer's index takes its bounds from: the part of the width x height image its tiles
// cover, with the origin moved to that part's first pixel. The whole map gives the map's own entry.
catalogue::MapEntry LayerEntry(const catalogue::MapEntry& entry, const TileGrid& layerGrid, int32_t width,
                               int32_t height);

}  // namespace karovel::rmp
