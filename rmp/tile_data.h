#pragma once
// Cutting a map's image into 256 x 256 tiles and encoding them: the tile table and tile data buffer of
// one layer.
#include <cstdint>
#include <vector>

#include "base/progress.h"
#include "catalogue/map_catalogue.h"
#include "image/working_bitmap.h"
#include "rmp/tile_grid.h"

namespace karovel::rmp {

struct TileRecord {
  int32_t jpegLength = 0;
  int32_t dataOffset = 0;  // of the tile's 4-byte placeholder in the tile data buffer
  int32_t imageX = 0;
  int32_t imageY = 0;
};

// Records in the order the tiles are made: row by row from the top, left to right.
using TileTable = std::vector<TileRecord>;

// Everything BuildTileData makes for one map. buffer holds, per tile in table order, 4 zero bytes and
// the tile's JPEG bytes.
struct TileData {
  TileGrid grid;
  std::vector<uint8_t> buffer;  // the TileDataBuffer
  TileTable table;
};

// Copies the 256 x 256 square whose top-left corner is image pixel (x, y) into tile (3 bytes a pixel);
// the parts of the square outside the bitmap are black.
void CutTile(const image::WorkingBitmap& bitmap, int32_t x, int32_t y, uint8_t* tile);

class TileStream;

// The progress over one map's tiles: progressPercent climbs from its value on entry to the next
// multiple of round(100 / mapCount) above it, one UpdateProgress after every tile.
class MapProgress {
 public:
  MapProgress(Progress& progress, int mapCount, int64_t tiles);
  // After tile t (1 to tiles) is made.
  void TileDone(int64_t t);

 private:
  Progress& progress_;
  int64_t tiles_;
  int32_t p0_ = 0, share_ = 0;
};

// Appends one tile's 4-byte placeholder and JPEG bytes to the buffer and its record to the table.
// Throws PlatformError past 2 GiB of tiles.
void AppendTile(TileData& data, const std::vector<uint8_t>& jpeg, int32_t x, int32_t y);

// Cuts and encodes every tile of a map. progress.progressPercent climbs from its value on entry to the
// next multiple of round(100 / mapCount) above it, one UpdateProgress after every tile, on the calling
// thread and in tile order. An empty bitmap gives black tiles. threads: the number of encoding threads,
// 0 for every core; the bytes do not depend on it. stream: tiles of this bitmap already being encoded
// while it was decoded (used when it serves this bitmap and grid), or nullptr.
TileData BuildTileData(const catalogue::MapEntry& entry, const image::WorkingBitmap& bitmap, int mapCount,
                       Progress& progress, int threads = 0, TileStream* stream = nullptr);

}  // namespace karovel::rmp
