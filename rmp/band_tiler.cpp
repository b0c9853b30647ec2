#include "rmp/band_tiler.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/platform_error.h"
#include "rmp/jpeg_tile.h"
#include "rmp/tile_data.h"
#include "rmp/tile_stream.h"

namespace karovel::rmp {

BitmapRowReader::BitmapRowReader(const image::WorkingBitmap& bitmap)
    : RowReader(bitmap.width, bitmap.height), bitmap_(bitmap) {}

int32_t BitmapRowReader::ReadRows(uint8_t* out, int32_t count) {
  const int32_t n = std::max(0, std::min(count, bitmap_.height - next_));
  if (n > 0) std::memcpy(out, bitmap_.Row(next_), bitmap_.RowBytes() * size_t(n));
  next_ += n;
  return n;
}

namespace {

// Fills band with the image rows of tile row b (black where the tile row passes the image). Returns
// false on damaged data.
bool ReadBand(image::RowReader& rows, const TileGrid& g, int32_t b, image::WorkingBitmap& band) {
  const int64_t top = int64_t(g.firstPixelY) + int64_t(b) * TileSize;
  const int32_t first = int32_t(std::clamp<int64_t>(top, 0, rows.Height()));
  const int32_t last = int32_t(std::clamp<int64_t>(top + TileSize, 0, rows.Height()));
  std::memset(band.pixels.get(), 0, band.RowBytes() * size_t(band.height));
  for (int32_t y = first; y < last;) {
    const int32_t got = rows.ReadRows(band.Row(int32_t(y - top)), last - y);
    if (got <= 0) return false;
    y += got;
  }
  return true;
}

// Encodes the tiles of one band, each worker taking the next tile not yet taken.
class BandEncoder {
 public:
  BandEncoder(const TileGrid& g, int threads) : g_(g), threads_(threads), jpegs_(size_t(g.tilesAcross)) {}
  ~BandEncoder() { Join(); }

  void Start(const image::WorkingBitmap& band) {
    band_ = &band;
    next_ = 0;
    failed_ = false;
    error_ = nullptr;
    for (int i = 0; i < threads_; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // the ones started do the work; with none, Finish encodes
      }
    }
  }
  // Waits for the band's tiles; rethrows a worker's failure.
  std::vector<std::vector<uint8_t>>& Finish() {
    if (workers_.empty()) Work();
    Join();
    if (error_) std::rethrow_exception(error_);
    return jpegs_;
  }

 private:
  void Join() {
    for (std::thread& w : workers_) w.join();
    workers_.clear();
  }
  void Work() {
    std::vector<uint8_t> tile(size_t(TileSize) * TileSize * 3);
    try {
      for (int32_t a = next_++; a < g_.tilesAcross && !failed_; a = next_++) {
        CutTile(*band_, g_.firstPixelX + a * TileSize, 0, tile.data());
        jpegs_[size_t(a)].clear();
        EncodeTile(tile.data(), jpegs_[size_t(a)]);
      }
    } catch (...) {
      failed_ = true;
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
  }

  const TileGrid& g_;
  const int threads_;
  const image::WorkingBitmap* band_ = nullptr;
  std::vector<std::vector<uint8_t>> jpegs_;
  std::atomic<int32_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::exception_ptr error_;
  std::vector<std::thread> workers_;
};

bool AllocateBand(image::WorkingBitmap& band, int32_t width) {
  return image::AllocateBitmap(band, std::max(width, 1), TileSize);
}

}  // namespace

bool TileByBands(image::RowReader& rows, const TileGrid& g, int threads, const TileSinkFn& sink) {
  // With one thread this thread encodes; with more, the workers encode while this one reads on.
  const int workers = EncodingThreads(threads) > 1 ? std::min(EncodingThreads(threads), g.tilesAcross) : 0;
  image::WorkingBitmap bands[2];
  if (!AllocateBand(bands[0], rows.Width()) || !AllocateBand(bands[1], rows.Width()))
    throw PlatformError("Out of memory while expanding memory stream");
  bands[0].width = bands[1].width = rows.Width();
  BandEncoder encoder(g, workers);
  if (!ReadBand(rows, g, 0, bands[0])) return false;
  int64_t t = 0;
  for (int32_t b = 0; b < g.tilesDown; ++b) {
    encoder.Start(bands[b % 2]);
    const bool more = b + 1 < g.tilesDown;
    const bool read = !more || ReadBand(rows, g, b + 1, bands[(b + 1) % 2]);
    std::vector<std::vector<uint8_t>>& jpegs = encoder.Finish();
    const int32_t y = g.firstPixelY + b * TileSize;
    for (int32_t a = 0; a < g.tilesAcross; ++a) sink(t++, jpegs[size_t(a)], g.firstPixelX + a * TileSize, y);
    if (!read) return false;
  }
  return true;
}

}  // namespace karovel::rmp
