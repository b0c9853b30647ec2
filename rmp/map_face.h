#pragma once
// The map face of a picture: the pixels whose centres lie inside the map's border, the tiles that hold
// one, and the colour of everything else in a tile.
#include <array>
#include <cstdint>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "rmp/tile_grid.h"

namespace karovel::rmp {

using Rgb = std::array<uint8_t, 3>;

// Picture columns first .. last - 1 of one run of face pixels.
struct Span {
  int32_t first = 0;
  int32_t last = 0;
};

// Whether the map's border can enclose anything: three corners or more.
bool HasFace(const catalogue::MapEntry& entry);

// The runs of face pixels of picture row y within columns 0 .. width - 1, left to right (even-odd
// rule: a border that crosses itself leaves out what it encloses twice).
void FaceSpans(const std::vector<catalogue::PixelPoint>& border, int32_t y, int32_t width,
               std::vector<Span>& spans);

// Gives each pixel of an RGB picture row outside spans (the row's face pixels, as FaceSpans gives them)
// the colour of the nearest face pixel of the row, so that a resample near the face's edge blends only
// face pixels. A row without face pixels is left as it is.
void PadOutsideFace(const std::vector<Span>& spans, int32_t width, uint8_t* row);

// The first and last picture rows of the width x height picture that hold a face pixel; {0, height - 1}
// for a map without a face, {0, -1} for a face that holds none.
Span FaceRows(const catalogue::MapEntry& entry, int32_t width, int32_t height);

// Per tile of the grid (row by row), whether it holds a face pixel of the width x height picture. Empty
// when the map has no face (every tile is written).
std::vector<bool> FaceTiles(const catalogue::MapEntry& entry, const TileGrid& grid, int32_t width,
                            int32_t height);

// A picture's face: its border (nullptr: the whole picture) within its width x height pixels.
struct PictureFace {
  const std::vector<catalogue::PixelPoint>* border = nullptr;
  int32_t width = 0, height = 0;
};

// Paints fill over the pixels of a 256 x 256 RGB tile whose top-left corner is picture pixel (x, y) that
// lie outside the face.
void FillOutsideFace(const PictureFace& face, int32_t x, int32_t y, const Rgb& fill, uint8_t* tile);

}  // namespace karovel::rmp
