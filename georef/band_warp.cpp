#include "georef/band_warp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define KAROVEL_WARP_SSE41 1
#endif

namespace karovel::georef {

namespace {

// The source rows one band reads, in a ring of capacity rows (row r in slot r % capacity).
struct BandSource {
  std::vector<const uint8_t*> rows;  // rows[r - first]
  int32_t first = 0, last = 0;
  int32_t width = 0, height = 0;
};

// One output pixel at source position (sx, sy): bilinear between its four nearest source pixel centres,
// those beyond the edge replaced by the edge's (GDAL drops them and renormalises the weights, which
// comes to the same); outside the source black. Rounded to nearest, as GDAL does.
void WarpPixel(double sx, double sy, const BandSource& src, uint8_t* out) {
  if (!(sx >= 0 && sx < src.width && sy >= 0 && sy < src.height)) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  // floor(s - 0.5) for s >= 0 without a call.
  const int32_t x0 = int32_t(sx + 0.5) - 1, y0 = int32_t(sy + 0.5) - 1;
  const float fx = float(sx - 0.5 - x0), fy = float(sy - 0.5 - y0);
  const int32_t xa = std::max(x0, 0) * 3, xb = std::min(x0 + 1, src.width - 1) * 3;
  const uint8_t* ra = src.rows[size_t(std::clamp(y0, src.first, src.last - 1) - src.first)];
  const uint8_t* rb = src.rows[size_t(std::clamp(y0 + 1, src.first, src.last - 1) - src.first)];
  for (int c = 0; c < 3; ++c) {
    const float top = ra[xa + c] + (float(ra[xb + c]) - ra[xa + c]) * fx;
    const float bottom = rb[xa + c] + (float(rb[xb + c]) - rb[xa + c]) * fx;
    out[c] = uint8_t(top + (bottom - top) * fy + 0.5f);
  }
}

// Positions in 32.32 fixed point, so that a row's pixels step exactly; weights in 11 bits (at most an
// eighth of a level off the exact bilinear value).
constexpr int FixedBits = 32, WeightBits = 11;
constexpr double FixedOne = double(int64_t(1) << FixedBits);

// The pixels of a row whose four source pixels all lie in the band's rows: no edge to care about.
struct Interior {
  int64_t x, dx, y, dy;  // fixed-point position of pixel 0 less half a pixel, and the steps
  bool Holds(int64_t i, const BandSource& src) const {
    const int64_t x0 = (x + i * dx) >> FixedBits, y0 = (y + i * dy) >> FixedBits;
    return x0 >= 0 && x0 + 1 < src.width && y0 >= src.first && y0 + 1 < src.last;
  }
};

constexpr int32_t WeightOne = 1 << WeightBits;

inline uint8_t Blend(int32_t a0, int32_t a1, int32_t b0, int32_t b1, int32_t fx, int32_t fy) {
  const int32_t top = a0 * WeightOne + (a1 - a0) * fx, bottom = b0 * WeightOne + (b1 - b0) * fx;
  return uint8_t((top * WeightOne + (bottom - top) * fy + WeightOne * WeightOne / 2) >> (2 * WeightBits));
}

#ifdef KAROVEL_WARP_SSE41
// Bytes a[0..3] in the lowest lanes. The ring has room for the byte past a row's last pixel.
__attribute__((target("sse4.1"))) inline __m128i Load4(const uint8_t* a) {
  int32_t v = 0;
  std::memcpy(&v, a, 4);
  return _mm_cvtsi32_si128(v);
}

// WarpInterior's pixels with the same integer arithmetic, a pixel's three channels at once: the top and
// bottom pairs weighted as (a0, a3) (W - fx, fx), then top (W - fy) + bottom fy, which is Blend's sum.
__attribute__((target("sse4.1"))) void WarpInteriorSse41(const Interior& p, int64_t begin, int64_t end,
                                                         const BandSource& src, uint8_t* out) {
  constexpr int Drop = FixedBits - WeightBits;
  const uint8_t* const* rows = src.rows.data() - src.first;
  const __m128i half = _mm_set1_epi32(WeightOne * WeightOne / 2);
  int64_t x = p.x + begin * p.dx, y = p.y + begin * p.dy;
  for (int64_t i = begin; i < end; ++i, out += 3, x += p.dx, y += p.dy) {
    const int32_t fx = int32_t(x >> Drop) & (WeightOne - 1), fy = int32_t(y >> Drop) & (WeightOne - 1);
    const int64_t row = y >> FixedBits;
    const size_t col = size_t(x >> FixedBits) * 3;
    const uint8_t* a = rows[row] + col;
    const uint8_t* b = rows[row + 1] + col;
    const __m128i wx = _mm_set1_epi32((WeightOne - fx) | (fx << 16));
    const __m128i top = _mm_madd_epi16(_mm_cvtepu8_epi16(_mm_unpacklo_epi8(Load4(a), Load4(a + 3))), wx);
    const __m128i bottom = _mm_madd_epi16(_mm_cvtepu8_epi16(_mm_unpacklo_epi8(Load4(b), Load4(b + 3))), wx);
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(top, _mm_set1_epi32(WeightOne - fy)),
                                                    _mm_mullo_epi32(bottom, _mm_set1_epi32(fy))),
                                      half);
    const __m128i v = _mm_srli_epi32(sum, 2 * WeightBits);
    const __m128i v16 = _mm_packus_epi32(v, v);
    const uint32_t rgb = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v16, v16)));
    if (i + 1 < end) {
      std::memcpy(out, &rgb, 4);  // the fourth byte is the next pixel's, written next
    } else {
      out[0] = uint8_t(rgb), out[1] = uint8_t(rgb >> 8), out[2] = uint8_t(rgb >> 16);
    }
  }
}
#endif

void WarpInterior(const Interior& p, int64_t begin, int64_t end, const BandSource& src, uint8_t* out) {
#ifdef KAROVEL_WARP_SSE41
  static const bool sse41 = __builtin_cpu_supports("sse4.1");
  if (sse41) {
    WarpInteriorSse41(p, begin, end, src, out);
    return;
  }
#endif
  constexpr int Drop = FixedBits - WeightBits;
  const uint8_t* const* rows = src.rows.data() - src.first;
  int64_t x = p.x + begin * p.dx, y = p.y + begin * p.dy;
  for (int64_t i = begin; i < end; ++i, out += 3, x += p.dx, y += p.dy) {
    const int32_t fx = int32_t(x >> Drop) & (WeightOne - 1), fy = int32_t(y >> Drop) & (WeightOne - 1);
    const int64_t row = y >> FixedBits;
    const size_t col = size_t(x >> FixedBits) * 3;
    const uint8_t* a = rows[row] + col;
    const uint8_t* b = rows[row + 1] + col;
    out[0] = Blend(a[0], a[3], b[0], b[3], fx, fy);
    out[1] = Blend(a[1], a[4], b[1], b[4], fx, fy);
    out[2] = Blend(a[2], a[5], b[2], b[5], fx, fy);
  }
}

// The pixels [begin, end) of a row that Interior holds for: estimated, then narrowed until both ends
// hold (it then holds between them, the position being linear).
void InteriorSpan(const Interior& p, int64_t from, int64_t to, const BandSource& src, int64_t& begin,
                  int64_t& end) {
  double low = double(from), high = double(to);
  const auto bound = [&](double start, double step, double min, double max) {
    if (step == 0) {
      if (!(start >= min && start < max)) high = low;
      return;
    }
    const double a = (min - start) / step, b = (max - start) / step;
    low = std::fmax(low, std::fmin(a, b) + 1), high = std::fmin(high, std::fmax(a, b) - 1);
  };
  bound(double(p.x) / FixedOne, double(p.dx) / FixedOne, 0, src.width - 1);
  bound(double(p.y) / FixedOne, double(p.dy) / FixedOne, src.first, src.last - 1);
  // Kept within [from, to] before the conversion: a step near 0 puts the estimates far beyond.
  begin = int64_t(std::ceil(std::fmin(std::fmax(low, double(from)), double(to))));
  end = std::max(begin, int64_t(std::floor(std::fmin(std::fmax(high, double(from)), double(to)))));
  while (begin < end && !p.Holds(begin, src)) ++begin;
  while (begin < end && !p.Holds(end - 1, src)) --end;
}

// A row's pixel centres in the source: pixel i's at (cx + dx i, cy + dy i).
struct SourceLine {
  double cx = 0, cy = 0, dx = 0, dy = 0;
};

// Pixels [from, to) of an output row along a line (out: the row's first pixel).
void WarpLine(const SourceLine& line, int64_t from, int64_t to, const BandSource& src, uint8_t* out) {
  const auto [cx, cy, dx, dy] = line;
  const Interior p{std::llround((cx - 0.5) * FixedOne), std::llround(dx * FixedOne),
                   std::llround((cy - 0.5) * FixedOne), std::llround(dy * FixedOne)};
  int64_t begin = 0, end = 0;
  InteriorSpan(p, from, to, src, begin, end);
  for (int64_t i = from; i < to; ++i) {
    if (i == begin && begin < end) {
      WarpInterior(p, begin, end, src, out + begin * 3);
      i = end - 1;
      continue;
    }
    WarpPixel(cx + dx * double(i), cy + dy * double(i), src, out + i * 3);
  }
}

// Where output pixels lie in the source: one of the two.
struct OutputToSource {
  const SourceMapping* affine = nullptr;
  const SourceMesh* mesh = nullptr;
};

// Pixels [from, to) of output row j (out: the row's first pixel): along one line when affine, else along
// one line per mesh cell, the mesh being bilinear within a cell.
void WarpRow(const OutputToSource& m, int64_t j, int64_t from, int64_t to, const BandSource& src,
             uint8_t* out) {
  if (m.affine) {
    const SourceMapping& a = *m.affine;
    WarpLine({a.x0 + a.xi * 0.5 + a.xj * (double(j) + 0.5), a.y0 + a.yi * 0.5 + a.yj * (double(j) + 0.5),
              a.xi, a.yi},
             from, to, src, out);
    return;
  }
  const SourceMesh& mesh = *m.mesh;
  const int64_t step = mesh.step, r = j / step;
  const double t = (double(j - r * step) + 0.5) / double(step);
  const auto at = [&](const std::vector<double>& v, int64_t c) {
    const size_t k = size_t(r * mesh.columns + c);
    return v[k] + (v[k + size_t(mesh.columns)] - v[k]) * t;
  };
  for (int64_t c = from / step; c * step < to; ++c) {
    const double x0 = at(mesh.x, c), y0 = at(mesh.y, c);
    const double dx = (at(mesh.x, c + 1) - x0) / double(step), dy = (at(mesh.y, c + 1) - y0) / double(step);
    // The line through the cell's pixels, given at pixel 0.
    const double shift = 0.5 - double(c * step);
    WarpLine({x0 + dx * shift, y0 + dy * shift, dx, dy}, std::max(from, c * step),
             std::min(to, (c + 1) * step), src, out);
  }
}

// The source rows that an output band reads: its pixel centres' extremes (a mesh's lie at its nodes), the
// two rows around each, and one more each way against rounding.
SourceRows RowsOfBand(const OutputToSource& m, int64_t width, const OutputBand& band, int32_t sourceHeight) {
  const int64_t firstRow = band.firstRow;
  const int32_t rows = band.rows;
  double low = HUGE_VAL, high = -HUGE_VAL;
  if (m.affine) {
    for (const double i : {0.5, double(width) - 0.5})
      for (const double j : {double(firstRow) + 0.5, double(firstRow + rows) - 0.5}) {
        const double y = m.affine->y0 + m.affine->yi * i + m.affine->yj * j;
        low = std::fmin(low, y), high = std::fmax(high, y);
      }
  } else {
    const SourceMesh& mesh = *m.mesh;
    const int64_t top = firstRow / mesh.step, bottom = (firstRow + rows - 1) / mesh.step + 1;
    const auto nodes = mesh.y.begin() + top * mesh.columns;
    const auto [least, most] = std::minmax_element(nodes, nodes + (bottom - top + 1) * mesh.columns);
    low = *least, high = *most;
  }
  const double h = sourceHeight;
  const int32_t first = int32_t(std::clamp(std::floor(low - 0.5) - 1, 0.0, h - 1));
  return {first, int32_t(std::clamp(std::floor(high - 0.5) + 3, double(first) + 1, h))};
}

// True when the source's rows run upwards on the output.
bool Upwards(const OutputToSource& m) {
  if (m.affine) return m.affine->yj < 0;
  const SourceMesh& mesh = *m.mesh;
  const size_t middle = size_t(mesh.columns / 2);
  return mesh.y[size_t((mesh.rows - 1) * mesh.columns) + middle] < mesh.y[middle];
}

int32_t BandCount(int64_t height) { return int32_t((height + WarpBandRows - 1) / WarpBandRows); }

// Output band k of the processing order: downwards through the source, so bottom up when the source's
// rows run upwards on the grid.
int64_t BandFirstRow(const OutputToSource& map, int64_t height, int32_t k) {
  const int32_t band = Upwards(map) ? BandCount(height) - 1 - k : k;
  return int64_t(band) * WarpBandRows;
}

int32_t BandHeight(int64_t height, int64_t firstRow) {
  return int32_t(std::min<int64_t>(WarpBandRows, height - firstRow));
}

OutputBand BandAt(const OutputToSource& map, int64_t height, int32_t k) {
  const int64_t row = BandFirstRow(map, height, k);
  return {row, BandHeight(height, row)};
}

// Reads the source up to row last into the ring.
struct RingReader {
  image::RowReader& source;
  std::vector<uint8_t> ring;
  size_t rowBytes;
  int32_t capacity;
  int32_t next = 0;

  bool ReadTo(int32_t last) {
    while (next < last) {
      const int32_t slot = next % capacity;
      const int32_t got =
          source.ReadRows(ring.data() + size_t(slot) * rowBytes, std::min(last - next, capacity - slot));
      if (got <= 0) return false;  // damaged, or fewer rows than the header said
      next += got;
    }
    return true;
  }
  const uint8_t* Row(int32_t r) const { return ring.data() + size_t(r % capacity) * rowBytes; }
};

// Columns of the pieces a band is resampled in: a turned band's piece reads a small patch of the
// source, which stays in the core's cache, where a whole row would cross the band's source rows.
constexpr int64_t PieceColumns = 256;

// Resamples an output band on `threads` threads (pieces dealt out in turn).
std::vector<std::thread> StartBand(const OutputToSource& map, int64_t width, const OutputBand& band,
                                   const BandSource& src, uint8_t* out, unsigned threads) {
  const int64_t firstRow = band.firstRow;
  const int32_t rows = band.rows;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&map, width, firstRow, rows, &src, out, t, threads] {
      for (int64_t from = int64_t(t) * PieceColumns; from < width; from += int64_t(threads) * PieceColumns)
        for (int32_t r = 0; r < rows; ++r)
          WarpRow(map, firstRow + r, from, std::min(width, from + PieceColumns), src,
                  out + size_t(r) * size_t(width) * 3);
    });
  return workers;
}

void Join(std::vector<std::thread>& workers) {
  for (std::thread& worker : workers) worker.join();
  workers.clear();
}

void Report(Progress* progress, int32_t done, int32_t total) {
  if (!progress) return;
  const int32_t percent = int32_t(int64_t(done) * 100 / total);
  if (percent == progress->progressPercent) return;
  progress->progressPercent = percent;
  progress->UpdateProgress();
}

int32_t MostRows(const OutputToSource& map, int64_t width, int64_t height, int32_t sourceHeight) {
  int32_t most = 1;
  const int32_t bands = BandCount(height);
  for (int32_t k = 0; k < bands; ++k) {
    const int32_t first = RowsOfBand(map, width, BandAt(map, height, k), sourceHeight).first;
    // With its successor's, which are read while it is resampled.
    const OutputBand next = BandAt(map, height, k + 1 < bands ? k + 1 : k);
    const int32_t last = RowsOfBand(map, width, next, sourceHeight).last;
    most = std::max(most, last - first);
  }
  return std::min(most, sourceHeight);
}

BandWarpResult WarpBands(image::RowReader& source, const OutputToSource& map, int64_t width, int64_t height,
                         const BandSink& sink, Progress* progress) {
  const int32_t capacity = MostRows(map, width, height, source.Height());
  const size_t rowBytes = size_t(source.Width()) * 3;
  // Room past the last row for the kernel's four-byte reads.
  RingReader reader{source, std::vector<uint8_t>(size_t(capacity) * rowBytes + 16), rowBytes, capacity};
  std::vector<uint8_t> out[2];
  for (std::vector<uint8_t>& buffer : out) buffer.resize(size_t(WarpBandRows) * size_t(width) * 3);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const int32_t bands = BandCount(height);
  BandSource src[2];
  std::vector<std::thread> workers;
  // Band k is resampled while this thread writes band k - 1 and reads the source rows band k + 1 adds.
  for (int32_t k = 0; k <= bands; ++k) {
    BandSource& s = src[k % 2];
    if (k < bands) {
      const OutputBand band = BandAt(map, height, k);
      const SourceRows rows = RowsOfBand(map, width, band, source.Height());
      s = {{}, rows.first, rows.last, source.Width(), source.Height()};
      if (k == 0 && !reader.ReadTo(s.last)) return BandWarpResult::SourceFailed;
      for (int32_t r = s.first; r < s.last; ++r) s.rows.push_back(reader.Row(r));
      workers = StartBand(map, width, band, s, out[k % 2].data(), threads);
    }
    // Band k - 1 is written on a thread of its own while this one reads, so that neither waits for the
    // other.
    bool written = true, read = true;
    std::exception_ptr thrown;
    if (k > 0)
      workers.emplace_back([&, k] {
        try {
          const OutputBand previous = BandAt(map, height, k - 1);
          written = sink(previous.firstRow, previous.rows, out[(k - 1) % 2].data());
        } catch (...) {
          thrown = std::current_exception();
        }
      });
    if (k + 1 < bands)
      read = reader.ReadTo(RowsOfBand(map, width, BandAt(map, height, k + 1), source.Height()).last);
    Join(workers);
    if (thrown) std::rethrow_exception(thrown);
    if (k > 0) Report(progress, k, bands);
    if (!written) return BandWarpResult::SinkFailed;
    if (!read) return BandWarpResult::SourceFailed;
    // Between bands no worker runs: a cancel leaves only the caller's file to remove.
    if (progress) progress->CheckCancel();
  }
  return BandWarpResult::Done;
}

}  // namespace

SourceRows SourceRowsOfBand(const SourceMapping& map, int64_t width, const OutputBand& band,
                            int32_t sourceHeight) {
  return RowsOfBand({&map, nullptr}, width, band, sourceHeight);
}

int32_t WindowRows(const SourceMapping& map, int64_t width, int64_t height, int32_t sourceHeight) {
  return MostRows({&map, nullptr}, width, height, sourceHeight);
}

BandWarpResult WarpByBands(image::RowReader& source, const SourceMapping& map, int64_t width, int64_t height,
                           const BandSink& sink, Progress* progress) {
  return WarpBands(source, {&map, nullptr}, width, height, sink, progress);
}

BandWarpResult WarpByBands(image::RowReader& source, const SourceMesh& mesh, int64_t width, int64_t height,
                           const BandSink& sink, Progress* progress) {
  return WarpBands(source, {nullptr, &mesh}, width, height, sink, progress);
}

}  // namespace karovel::georef
