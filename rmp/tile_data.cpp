#include "rmp/tile_data.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "base/platform_error.h"
#include "rmp/jpeg_tile.h"
#include "rmp/tile_stream.h"

namespace karovel::rmp {

namespace {

int32_t RoundToInt(double value) { return static_cast<int32_t>(RoundHalfEven(value)); }

}  // namespace

void CutTile(const image::WorkingBitmap& bitmap, int32_t x, int32_t y, uint8_t* tile) {
  const size_t tileRow = size_t(TileSize) * 3;
  const int32_t x0 = std::max(x, 0), x1 = std::min<int64_t>(int64_t(x) + TileSize, bitmap.width);
  const int32_t y0 = std::max(y, 0), y1 = std::min<int64_t>(int64_t(y) + TileSize, bitmap.height);
  if (x0 >= x1 || y0 >= y1) {
    std::memset(tile, 0, tileRow * TileSize);
    return;
  }
  const size_t left = size_t(x0 - x) * 3, copied = size_t(x1 - x0) * 3;
  const size_t right = tileRow - left - copied;
  for (int32_t row = 0; row < TileSize; ++row) {
    uint8_t* out = tile + size_t(row) * tileRow;
    const int32_t sy = y + row;
    if (sy < y0 || sy >= y1) {
      std::memset(out, 0, tileRow);
      continue;
    }
    std::memset(out, 0, left);
    std::memcpy(out + left, bitmap.Row(sy) + size_t(x0) * 3, copied);
    std::memset(out + left + copied, 0, right);
  }
}

namespace {

// The stream that encodes this bitmap's tiles ahead of the calling thread: the one given when it serves
// this bitmap and grid, else one of our own when more than one thread is wanted; nullptr when the
// calling thread encodes.
TileStream* ChooseStream(TileStream* given, std::optional<TileStream>& own, const catalogue::MapEntry& entry,
                         const image::WorkingBitmap& bitmap, const TileGrid& g, int threads) {
  if (given && given->Serves(bitmap, g)) {
    given->RowsDecoded(&bitmap, bitmap.height);  // every row is final now
    return given;
  }
  if (std::min<int64_t>(EncodingThreads(threads), g.TileCount()) <= 1) return nullptr;
  own.emplace(threads);
  own->Begin(&entry);
  own->RowsDecoded(&bitmap, bitmap.height);
  return own->Serves(bitmap, g) ? &*own : nullptr;
}

// Tiles encoded while the picture was decoded wait in the stream. Sizing the buffer from them spares
// its growth copies, which would hold the tiles twice or three times; the 4 bytes in front are the
// .a00's count field, so that BuildA00 needs no new block either.
void ReserveFromStream(TileStream& stream, int64_t total, std::vector<uint8_t>& buffer) {
  const auto [done, bytes] = stream.Encoded();
  if (done == 0) return;
  const double perTile = double(bytes) / double(done) * 1.25;
  const double estimate = double(4 + 4 * total) + double(bytes) + perTile * double(total - done);
  buffer.reserve(size_t(std::min(estimate, double(std::numeric_limits<int32_t>::max()))));
}

}  // namespace

MapProgress::MapProgress(Progress& progress, int mapCount, int64_t tiles)
    : progress_(progress), tiles_(tiles) {
  p0_ = progress.progressPercent;
  const int32_t step = RoundToInt(100.0 / mapCount);
  share_ = (p0_ / step + 1) * step - p0_;
}

void MapProgress::TileDone(int64_t t) {
  progress_.progressPercent = RoundToInt(double(t * share_) / double(tiles_)) + p0_;
  progress_.UpdateProgress();
  progress_.CheckCancel();
}

void AppendTile(TileData& data, const std::vector<uint8_t>& jpeg, int32_t x, int32_t y) {
  const size_t offset = data.buffer.size();
  if (offset + 4 + jpeg.size() > size_t(std::numeric_limits<int32_t>::max()))
    throw PlatformError("The tiles of one map take more than 2 GiB");
  data.buffer.insert(data.buffer.end(), 4, 0);
  data.buffer.insert(data.buffer.end(), jpeg.begin(), jpeg.end());
  data.table.push_back({int32_t(jpeg.size()), int32_t(offset), x, y});
}

TileData BuildTileData(const catalogue::MapEntry& entry, const image::WorkingBitmap& bitmap, int mapCount,
                       Progress& progress, int threads, TileStream* stream) {
  TileData data;
  data.grid = PlaceOnGrid(entry, bitmap.width, bitmap.height);
  const TileGrid& g = data.grid;
  const int64_t total = g.TileCount();
  data.table.reserve(size_t(total));
  MapProgress bar(progress, mapCount, total);

  // Several threads encode ahead while this thread collects the tiles in order; with one (or when no
  // thread can be had) this thread encodes. A stream may have begun while the picture was decoded.
  std::optional<TileStream> own;
  stream = ChooseStream(stream, own, entry, bitmap, g, threads);
  if (stream) ReserveFromStream(*stream, total, data.buffer);
  std::vector<uint8_t> tile(stream ? 0 : size_t(TileSize) * TileSize * 3);
  std::vector<uint8_t> jpeg;

  for (int64_t t = 1; t <= total; ++t) {
    const int32_t x = g.firstPixelX + int32_t((t - 1) % g.tilesAcross) * TileSize;
    const int32_t y = g.firstPixelY + int32_t((t - 1) / g.tilesAcross) * TileSize;
    if (stream) {
      jpeg = stream->Take(t - 1);
    } else {
      CutTile(bitmap, x, y, tile.data());
      jpeg.clear();
      EncodeTile(tile.data(), jpeg);
    }
    AppendTile(data, jpeg, x, y);
    bar.TileDone(t);
  }
  return data;
}

}  // namespace karovel::rmp
