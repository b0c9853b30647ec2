#include "rmp/band_tiler.h"

#include <algorithm>
#include <condition_variable>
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

// Bands in memory at once: one being read while the tiles of the two before it are encoded, so that the
// reading never waits for a band's slowest tile.
constexpr int32_t RingBands = 3;

// The picture rows of one tile row: rows [first, first + count) of the picture in the band's first rows;
// the tile row's other rows lie outside the picture and are black.
struct Band {
  image::WorkingBitmap rows;  // as many rows as a tile row can hold of the picture
  int32_t above = 0;          // tile rows above the picture's first row in this band
  int32_t count = 0;
};

// Reads the picture rows of tile row b into band. Returns false on damaged data.
bool ReadBand(image::RowReader& rows, const TileGrid& g, int32_t b, Band& band) {
  const int64_t top = int64_t(g.firstPixelY) + int64_t(b) * TileSize;
  const int32_t first = int32_t(std::clamp<int64_t>(top, 0, rows.Height()));
  const int32_t last = int32_t(std::clamp<int64_t>(top + TileSize, 0, rows.Height()));
  band.above = int32_t(std::min<int64_t>(first - top, TileSize));
  band.count = last - first;
  for (int32_t y = 0; y < band.count;) {
    const int32_t got = rows.ReadRows(band.rows.Row(y), band.count - y);
    if (got <= 0) return false;
    y += got;
  }
  return true;
}

// The rows of the tile whose left edge is picture column x, copied into scratch (a tile's rows read
// straight from the band, a page apart each, encode markedly slower than a copy of them); rows above and
// below the picture are one shared black row.
TileRows RowsOfTile(const Band& band, int32_t x, uint8_t* scratch) {
  static const uint8_t black[TileSize * 3] = {};
  const size_t tileRow = size_t(TileSize) * 3;
  const int32_t x0 = std::max(x, 0);
  const int32_t x1 = int32_t(std::clamp<int64_t>(int64_t(x) + TileSize, 0, band.rows.width));
  const size_t left = size_t(std::min(x0 - x, TileSize)) * 3, copied = size_t(std::max(x1 - x0, 0)) * 3;
  TileRows tile;
  for (int32_t r = 0; r < TileSize; ++r) {
    const int32_t y = r - band.above;
    if (y < 0 || y >= band.count) {
      tile[size_t(r)] = black;
      continue;
    }
    uint8_t* out = scratch + size_t(r) * tileRow;
    std::memset(out, 0, left);
    std::memcpy(out + left, band.rows.Row(y) + size_t(x0) * 3, copied);
    std::memset(out + left + copied, 0, tileRow - left - copied);
    tile[size_t(r)] = out;
  }
  return tile;
}

// The tile whose top-left corner is picture pixel (x, y), all its rows in scratch, painted outside the
// picture and its face.
TileRows PaintedTile(const Band& band, int32_t x, int32_t y, const TileLook& look, int32_t height,
                     uint8_t* scratch) {
  const size_t tileRow = size_t(TileSize) * 3;
  const int32_t x0 = std::max(x, 0);
  const int32_t x1 = int32_t(std::clamp<int64_t>(int64_t(x) + TileSize, 0, band.rows.width));
  TileRows tile;
  for (int32_t r = 0; r < TileSize; ++r) {
    tile[size_t(r)] = scratch + size_t(r) * tileRow;
    const int32_t by = r - band.above;
    if (by >= 0 && by < band.count && x1 > x0)
      std::memcpy(scratch + size_t(r) * tileRow + size_t(x0 - x) * 3, band.rows.Row(by) + size_t(x0) * 3,
                  size_t(x1 - x0) * 3);
  }
  FillOutsideFace({look.border, band.rows.width, height}, x, y, look.fill, scratch);
  return tile;
}

bool Kept(const TileLook& look, int64_t t) { return !look.kept || (*look.kept)[size_t(t)]; }

bool Plain(const TileLook& look) { return !look.border && look.fill == Rgb{}; }

// The tiles of a grid encoded band by band: the reading thread fills the ring of bands and hands over
// each band's tiles in order; workers encode any tile whose band is read, and so does the reading
// thread whenever it would wait.
class BandPipeline {
 public:
  BandPipeline(const TileGrid& g, int32_t width, int32_t height, const TileLook& look)
      : g_(g), look_(look), height_(height), jpegs_(size_t(RingBands) * size_t(g.tilesAcross)) {
    for (Band& band : ring_) {
      if (!image::AllocateBitmap(band.rows, std::max(width, 1), std::clamp(height, 1, TileSize)))
        throw PlatformError("Out of memory while expanding memory stream");
    }
  }
  ~BandPipeline() { Stop(); }

  void StartWorkers(int count) {
    for (int i = 0; i < count; ++i) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // the reading thread encodes what they leave
      }
    }
  }
  Band& BandFor(int32_t b) { return ring_[size_t(b % RingBands)]; }
  // Band b's rows are in the ring: its tiles may be encoded.
  void Publish(int32_t b) {
    std::lock_guard<std::mutex> lock(mutex_);
    read_ = b + 1;
    work_.notify_all();
  }
  // Waits until every tile of band b is encoded, encoding tiles meanwhile; rethrows a failure.
  std::vector<uint8_t>* Collect(int32_t b) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!error_ && done_[size_t(b % RingBands)] < g_.tilesAcross) {
      if (next_ < int64_t(read_) * g_.tilesAcross)
        EncodeNext(lock);
      else
        ready_.wait(lock);
    }
    if (error_) std::rethrow_exception(error_);
    done_[size_t(b % RingBands)] = 0;
    return &jpegs_[size_t(b % RingBands) * size_t(g_.tilesAcross)];
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& w : workers_) w.join();
    workers_.clear();
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stop_ || error_ || next_ < int64_t(read_) * g_.tilesAcross; });
      if (stop_ || error_) return;
      EncodeNext(lock);
    }
  }
  // Takes the next tile and encodes it without holding the lock.
  void EncodeNext(std::unique_lock<std::mutex>& lock) {
    const int64_t t = next_++;
    const int32_t b = int32_t(t / g_.tilesAcross), a = int32_t(t % g_.tilesAcross);
    std::vector<uint8_t>& jpeg = jpegs_[size_t(b % RingBands) * size_t(g_.tilesAcross) + size_t(a)];
    lock.unlock();
    std::exception_ptr failure;
    try {
      jpeg.clear();
      const Band& band = ring_[size_t(b % RingBands)];
      const int32_t x = g_.firstPixelX + a * TileSize, y = g_.firstPixelY + b * TileSize;
      if (Kept(look_, t))
        EncodeTile(Plain(look_) ? RowsOfTile(band, x, Scratch())
                                : PaintedTile(band, x, y, look_, height_, Scratch()),
                   jpeg, look_.quality);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !error_) error_ = failure;
    if (++done_[size_t(b % RingBands)] == g_.tilesAcross || error_) ready_.notify_all();
  }
  // A tile buffer of this thread's, for tiles that reach past the picture's sides.
  static uint8_t* Scratch() {
    thread_local std::vector<uint8_t> tile(size_t(TileSize) * TileSize * 3);
    return tile.data();
  }

  const TileGrid& g_;
  const TileLook& look_;
  const int32_t height_;
  Band ring_[RingBands];
  std::vector<std::vector<uint8_t>> jpegs_;  // RingBands x tilesAcross
  std::mutex mutex_;
  std::condition_variable work_, ready_;
  int32_t read_ = 0;  // bands in the ring
  int64_t next_ = 0;  // the next tile to encode
  int32_t done_[RingBands] = {};
  bool stop_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> workers_;
};

}  // namespace

bool TileByBands(image::RowReader& rows, const TileGrid& g, int threads, const TileSinkFn& sink,
                 const TileLook& look) {
  // The reading thread encodes too, so the workers are the other cores.
  const int workers = std::min(EncodingThreads(threads) - 1, g.tilesAcross * RingBands);
  BandPipeline pipeline(g, rows.Width(), rows.Height(), look);
  pipeline.StartWorkers(workers);
  int32_t given = 0;  // bands whose tiles went to the sink
  auto giveBand = [&] {
    std::vector<uint8_t>* jpegs = pipeline.Collect(given);
    const int32_t y = g.firstPixelY + given * TileSize;
    const int64_t t0 = int64_t(given) * g.tilesAcross;
    for (int32_t a = 0; a < g.tilesAcross; ++a)
      if (Kept(look, t0 + a)) sink(t0 + a, jpegs[a], g.firstPixelX + a * TileSize, y);
    ++given;
  };
  for (int32_t b = 0; b < g.tilesDown; ++b) {
    while (b - given >= RingBands) giveBand();
    if (!ReadBand(rows, g, b, pipeline.BandFor(b))) return false;
    pipeline.Publish(b);
  }
  while (given < g.tilesDown) giveBand();
  return true;
}

}  // namespace karovel::rmp
