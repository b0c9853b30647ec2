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

// The picture rows of one tile row, tile by tile: tile a's rows lie one after another (a tile's rows read
// straight from picture rows, a page apart each, encode markedly slower). Rows [above, above + count)
// of each tile are picture rows; the tile row's other rows lie outside the picture and are black.
struct Band {
  image::WorkingBitmap tiles;  // 256 pixels wide: tile a's picture rows from row a * rowsPerTile
  int32_t rowsPerTile = 0;     // as many rows as a tile row can hold of the picture
  int32_t above = 0;
  int32_t count = 0;
};

// Rows decoded at a time before they are spread over the tiles.
constexpr int32_t StripRows = 16;

// Copies one picture row into row y of every tile of the band (black where a tile passes the picture).
void SpreadRow(const uint8_t* row, int32_t width, const TileGrid& g, int32_t y, Band& band) {
  const size_t tileRow = size_t(TileSize) * 3;
  for (int32_t a = 0; a < g.tilesAcross; ++a) {
    const int32_t x = g.firstPixelX + a * TileSize;
    const int32_t x0 = std::max(x, 0), x1 = int32_t(std::clamp<int64_t>(int64_t(x) + TileSize, 0, width));
    const size_t left = size_t(std::min(x0 - x, TileSize)) * 3, copied = size_t(std::max(x1 - x0, 0)) * 3;
    uint8_t* out = band.tiles.Row(a * band.rowsPerTile + y);
    std::memset(out, 0, left);
    std::memcpy(out + left, row + size_t(x0) * 3, copied);
    std::memset(out + left + copied, 0, tileRow - left - copied);
  }
}

// Reads the picture rows of tile row b into band, a strip of rows at a time. Returns false on damaged
// data.
bool ReadBand(image::RowReader& rows, const TileGrid& g, int32_t b, std::vector<uint8_t>& strip, Band& band) {
  const int64_t top = int64_t(g.firstPixelY) + int64_t(b) * TileSize;
  const int32_t first = int32_t(std::clamp<int64_t>(top, 0, rows.Height()));
  const int32_t last = int32_t(std::clamp<int64_t>(top + TileSize, 0, rows.Height()));
  band.above = int32_t(std::min<int64_t>(first - top, TileSize));
  band.count = last - first;
  const size_t rowBytes = size_t(rows.Width()) * 3;
  for (int32_t y = 0; y < band.count;) {
    const int32_t got = rows.ReadRows(strip.data(), std::min(StripRows, band.count - y));
    if (got <= 0) return false;
    for (int32_t i = 0; i < got; ++i) SpreadRow(strip.data() + size_t(i) * rowBytes, rows.Width(), g, y + i, band);
    y += got;
  }
  return true;
}

TileRows RowsOfTile(const Band& band, int32_t a) {
  static const uint8_t black[TileSize * 3] = {};
  TileRows tile;
  for (int32_t r = 0; r < TileSize; ++r) {
    const int32_t y = r - band.above;
    tile[size_t(r)] = y < 0 || y >= band.count ? black : band.tiles.Row(a * band.rowsPerTile + y);
  }
  return tile;
}

// The tiles of a grid encoded band by band: the reading thread fills the ring of bands and hands over
// each band's tiles in order; workers encode any tile whose band is read, and so does the reading
// thread whenever it would wait.
class BandPipeline {
 public:
  BandPipeline(const TileGrid& g, int32_t width, int32_t height) : g_(g), jpegs_(size_t(RingBands) * size_t(g.tilesAcross)) {
    for (Band& band : ring_) {
      band.rowsPerTile = std::clamp(height, 1, TileSize);
      if (!image::AllocateBitmap(band.tiles, TileSize, int64_t(band.rowsPerTile) * g.tilesAcross))
        throw PlatformError("Out of memory while expanding memory stream");
    }
    strip_.resize(size_t(std::max(width, 1)) * 3 * StripRows);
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
  // Reads tile row b into its place in the ring. Returns false on damaged data.
  bool Read(image::RowReader& rows, int32_t b) { return ReadBand(rows, g_, b, strip_, ring_[size_t(b % RingBands)]); }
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
      EncodeTile(RowsOfTile(ring_[size_t(b % RingBands)], a), jpeg);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !error_) error_ = failure;
    if (++done_[size_t(b % RingBands)] == g_.tilesAcross || error_) ready_.notify_all();
  }

  const TileGrid& g_;
  Band ring_[RingBands];
  std::vector<uint8_t> strip_;  // decoded rows before they are spread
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

bool TileByBands(image::RowReader& rows, const TileGrid& g, int threads, const TileSinkFn& sink) {
  // The reading thread encodes too, so the workers are the other cores.
  const int workers = std::min(EncodingThreads(threads) - 1, g.tilesAcross * RingBands);
  BandPipeline pipeline(g, rows.Width(), rows.Height());
  pipeline.StartWorkers(workers);
  int32_t given = 0;  // bands whose tiles went to the sink
  auto giveBand = [&] {
    std::vector<uint8_t>* jpegs = pipeline.Collect(given);
    const int32_t y = g.firstPixelY + given * TileSize;
    const int64_t t0 = int64_t(given) * g.tilesAcross;
    for (int32_t a = 0; a < g.tilesAcross; ++a) sink(t0 + a, jpegs[a], g.firstPixelX + a * TileSize, y);
    ++given;
  };
  for (int32_t b = 0; b < g.tilesDown; ++b) {
    while (b - given >= RingBands) giveBand();
    if (!pipeline.Read(rows, b)) return false;
    pipeline.Publish(b);
  }
  while (given < g.tilesDown) giveBand();
  return true;
}

}  // namespace karovel::rmp
