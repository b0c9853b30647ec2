#pragma once
// The tile grid puts a picture on whole pixels of its own scale, so a map whose corner lies between two
// of them would land up to half a pixel off. Past MaxSnap its pixels are resampled onto the grid's
// pixels instead; a map nearer than that is tiled as it is, byte for byte.
#include <memory>

#include "catalogue/map_catalogue.h"
#include "image/row_reader.h"
#include "rmp/tile_grid.h"

namespace karovel::rmp {

constexpr double MaxSnap = 0.1;  // pixels

// Where the picture really is on the grid's pixels: grid pixel X of the placed picture (counted from its
// first column as the grid places it) shows picture position X + x, and likewise down.
struct Snap {
  double x = 0, y = 0;
};
Snap SnapOf(const catalogue::MapEntry& entry, const TileGrid& grid);

// Whether the snap moves the picture by more than MaxSnap.
bool Resamples(const Snap& snap);

// The entry of the picture resampled onto the grid's pixels: its corner moved by the snap, its border
// with it.
catalogue::MapEntry OnGridEntry(const catalogue::MapEntry& entry, const Snap& snap);

// The rows of picture (read once, top to bottom) resampled bilinearly by the snap; its edge pixels
// stand for what lies beyond them. threads: drawing threads, 0 for every core.
std::unique_ptr<image::RowReader> OnGridRows(image::RowReader& picture, const catalogue::MapEntry& entry,
                                             const Snap& snap, int threads);

}  // namespace karovel::rmp
