#pragma once
// Tiling a picture read by bands of rows: the rows of one tile row at a time, whose tiles are encoded on
// worker threads while the next band is read, so that memory holds two bands and not the picture.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "image/row_reader.h"
#include "image/working_bitmap.h"
#include "rmp/jpeg_tile.h"
#include "rmp/map_face.h"
#include "rmp/tile_grid.h"

namespace karovel::rmp {

// The rows of a working bitmap as a row reader: for pictures already decoded whole and for tests.
class BitmapRowReader : public image::RowReader {
 public:
  explicit BitmapRowReader(const image::WorkingBitmap& bitmap);
  int32_t ReadRows(uint8_t* out, int32_t count) override;

 private:
  const image::WorkingBitmap& bitmap_;
  int32_t next_ = 0;
};

// Receives tile t (table order of the grid: row by row, left to right) with the image position of its
// top-left corner, on the calling thread and in order.
using TileSinkFn = std::function<void(int64_t t, const std::vector<uint8_t>& jpeg, int32_t x, int32_t y)>;

// How the tiles look: the colour outside the picture and its face, the JPEG quality, the face (nullptr:
// the whole picture) and which tiles of the grid are written (row by row; nullptr: all).
struct TileLook {
  Rgb fill{};
  int quality = DefaultJpegQuality;
  const std::vector<catalogue::PixelPoint>* border = nullptr;
  const std::vector<bool>* kept = nullptr;
};

// Reads every row of the picture once, top to bottom, and gives sink every tile of the grid (placed for
// the reader's width and height) that look keeps; with the default look the same bytes BuildTileData
// makes. threads: encoding threads, 0
// for every core (this thread is one of them: it encodes whenever it would wait). Returns false when the
// reader reports damaged data. Throws what the encoder or the sink throws, after the workers have ended.
bool TileByBands(image::RowReader& rows, const TileGrid& grid, int threads, const TileSinkFn& sink,
                 const TileLook& look = {});

}  // namespace karovel::rmp
