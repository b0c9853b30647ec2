#include "rmp/join.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "rmp/grid_snap.h"
#include "rmp/tile_stream.h"

namespace karovel::rmp {

namespace {

struct Bounds {
  double west, east, south, north;
};

Face FaceOf(const catalogue::MapEntry& e) {
  if (HasFace(e)) return e.border;
  const double w = e.imageWidth, h = e.imageHeight;
  return {{0, 0}, {w, 0}, {w, h}, {0, h}};
}

Bounds BoundsOf(const catalogue::MapEntry& e) {
  Bounds b{INFINITY, -INFINITY, INFINITY, -INFINITY};
  for (const catalogue::PixelPoint& p : FaceOf(e)) {
    const double lon = e.Lon(p.x), lat = e.Lat(p.y);
    b = {std::min(b.west, lon), std::max(b.east, lon), std::min(b.south, lat), std::max(b.north, lat)};
  }
  return b;
}

// The finest and coarsest degrees per pixel of maps, each axis as a positive number.
struct ScaleRange {
  double lonMin, lonMax, latMin, latMax;
  static ScaleRange Of(const catalogue::MapEntry& e) {
    const double lon = std::fabs(e.lonPerPixel), lat = std::fabs(e.latPerPixel);
    return {lon, lon, lat, lat};
  }
  ScaleRange With(const ScaleRange& o) const {
    return {std::min(lonMin, o.lonMin), std::max(lonMax, o.lonMax), std::min(latMin, o.latMin),
            std::max(latMax, o.latMax)};
  }
  bool Near() const { return lonMax <= lonMin * JoinScaleFactor && latMax <= latMin * JoinScaleFactor; }
};

// Faces touch when their bounds meet within a pixel of the finer map.
bool Touch(const catalogue::MapEntry& a, const catalogue::MapEntry& b) {
  const Bounds p = BoundsOf(a), q = BoundsOf(b);
  const double dx = std::min(a.lonPerPixel, b.lonPerPixel), dy = std::min(-a.latPerPixel, -b.latPerPixel);
  return p.west <= q.east + dx && q.west <= p.east + dx && p.south <= q.north + dy && q.south <= p.north + dy;
}

// A position within a hair of a whole pixel is on it: sheets of one scale then line up pixel for pixel.
double Snapped(double v) {
  const double r = std::round(v);
  return std::fabs(v - r) < 1e-6 ? r : v;
}

// A pixel at a time, a copy of three bytes costs more than drawing the sheets.
void FillRow(uint8_t* row, size_t width, const Rgb& fill) {
  if (width == 0) return;
  std::copy(fill.begin(), fill.end(), row);
  for (size_t done = 1; done < width; done *= 2)
    std::memcpy(row + done * 3, row, std::min(done, width - done) * 3);
}

// out = upper and lower mixed down / 256 of the way, each scaled by 256. In blocks of a fixed length
// over buffers that do not overlap, which the compiler turns into vector code.
void Blend(const uint16_t* __restrict upper, const uint16_t* __restrict lower, uint32_t down,
           uint8_t* __restrict out, size_t count) {
  constexpr uint32_t Scale = 256 * 256;
  const uint32_t up = 256 - down;
  size_t i = 0;
  for (; i + 32 <= count; i += 32)
    for (size_t k = i; k < i + 32; ++k)
      out[k] = uint8_t((upper[k] * up + lower[k] * down + Scale / 2) / Scale);
  for (; i < count; ++i) out[i] = uint8_t((upper[i] * up + lower[i] * down + Scale / 2) / Scale);
}

std::vector<catalogue::MapEntry> EntriesOf(const catalogue::MapCatalogue& catalogue,
                                           const std::vector<int>& group) {
  std::vector<catalogue::MapEntry> maps;
  for (int i : group) maps.push_back(catalogue.entries[size_t(i)]);
  return maps;
}

// A layer whose corner lies between the tile grid's pixels starts at the one west and north of it
// instead, so that its sheets are resampled once, onto the grid's pixels, and not again when it is tiled.
void OntoGridPixels(catalogue::MapEntry& j) {
  Snap snap;
  try {
    snap = SnapOf(j, PlaceOnGrid(j, 0, 0));
  } catch (const std::domain_error&) {
    return;  // refused when planned
  }
  if (!Resamples(snap)) return;
  j.SetPlacement(j.Cropped({snap.x > 0 ? snap.x - 1 : snap.x, snap.y > 0 ? snap.y - 1 : snap.y}));
}

int Root(std::vector<int>& parent, int i) {
  while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
  return i;
}

}  // namespace

std::vector<std::vector<int>> JoinGroups(const catalogue::MapCatalogue& catalogue, bool join) {
  const int n = catalogue.mapCount;
  std::vector<int> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  // Per group (at its root), its finest and coarsest scales: a chain of near neighbours must not join
  // maps further apart than the factor.
  std::vector<ScaleRange> range(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) range[size_t(i)] = ScaleRange::Of(catalogue.entries[size_t(i)]);
  for (int i = 0; join && i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const int a = Root(parent, i), b = Root(parent, j);
      if (a == b || !Touch(catalogue.entries[size_t(i)], catalogue.entries[size_t(j)])) continue;
      const ScaleRange both = range[size_t(a)].With(range[size_t(b)]);
      if (!both.Near()) continue;
      parent[size_t(b)] = a;
      range[size_t(a)] = both;
    }
  std::vector<std::vector<int>> groups;
  std::vector<int> groupOf(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    int& g = groupOf[size_t(Root(parent, i))];
    if (g < 0) {
      g = int(groups.size());
      groups.emplace_back();
    }
    groups[size_t(g)].push_back(i);
  }
  return groups;
}

JoinedLayer JoinedLayerOf(const catalogue::MapCatalogue& catalogue, const std::vector<int>& group) {
  JoinedLayer layer;
  catalogue::MapEntry& j = layer.entry;
  Bounds all{INFINITY, -INFINITY, INFINITY, -INFINITY};
  j.lonPerPixel = INFINITY;
  j.latPerPixel = -INFINITY;
  for (int i : group) {
    const catalogue::MapEntry& e = catalogue.entries[size_t(i)];
    const Bounds b = BoundsOf(e);
    all = {std::min(all.west, b.west), std::max(all.east, b.east), std::min(all.south, b.south),
           std::max(all.north, b.north)};
    j.lonPerPixel = std::min(j.lonPerPixel, e.lonPerPixel);
    j.latPerPixel = std::max(j.latPerPixel, e.latPerPixel);
  }
  j.originLon = all.west;
  j.originLat = all.north;
  OntoGridPixels(j);
  j.imageWidth = int32_t(std::ceil(j.X(all.east) - 1e-6));
  j.imageHeight = int32_t(std::ceil(j.Y(all.south) - 1e-6));
  j.calibrated = true;
  for (int i : group) {
    const catalogue::MapEntry& e = catalogue.entries[size_t(i)];
    Face face = FaceOf(e);
    for (catalogue::PixelPoint& p : face) p = j.PositionOf(e, p);
    layer.faces.push_back(std::move(face));
  }
  return layer;
}

JoinedRows::JoinedRows(const catalogue::MapCatalogue& catalogue, const std::vector<int>& group,
                       const JoinedLayer& layer, std::vector<std::unique_ptr<image::RowReader>> sources,
                       const Rgb& fill, int threads)
    : JoinedRows(EntriesOf(catalogue, group), layer, std::move(sources), fill, threads) {}

JoinedRows::JoinedRows(const std::vector<catalogue::MapEntry>& maps, const JoinedLayer& layer,
                       std::vector<std::unique_ptr<image::RowReader>> sources, const Rgb& fill, int threads)
    : RowReader(layer.entry.imageWidth, layer.entry.imageHeight),
      layer_(layer),
      fill_(fill),
      threads_(EncodingThreads(threads)) {
  const catalogue::MapEntry& j = layer.entry;
  for (size_t k = 0; k < maps.size(); ++k) {
    Source s;
    s.entry = maps[k];
    s.face = layer.faces[k];
    s.rows = std::move(sources[k]);
    for (int32_t x = 0; x < Width(); ++x) {
      const double sx = Snapped(s.entry.X(j.Lon(x + 0.5)) - 0.5);
      const double left = std::clamp(std::floor(sx), 0.0, double(s.rows->Width() - 1));
      s.column.push_back(int32_t(left));
      // Past the last column both samples are that column: the weight does not matter, and none keeps
      // the sheet's copy exact.
      const bool past = sx >= s.rows->Width() - 1;
      s.across.push_back(past ? 0 : int32_t(std::lround(std::clamp(sx - left, 0.0, 1.0) * Weight)));
      s.aligned = s.aligned && s.across.back() == 0;
    }
    double left = Width(), right = 0;
    for (const catalogue::PixelPoint& p : s.face) {
      left = std::min(left, std::floor(p.x) - 1);  // a damaged corner's NaN is passed over
      right = std::max(right, std::ceil(p.x) + 1);
    }
    s.from = int32_t(std::clamp(left, 0.0, double(Width())));
    s.to = std::max(s.from, int32_t(std::clamp(right, 0.0, double(Width()))));
    s.bordered = HasFace(s.entry);
    s.faceRows = FaceRows(s.entry, s.rows->Width(), s.rows->Height());
    if (s.faceRows.last < s.faceRows.first) s.faceRows = {0, s.rows->Height() - 1};
    closeGaps_ = closeGaps_ || (s.bordered && std::any_of(sources_.begin(), sources_.end(),
                                                          [](const Source& o) { return o.bordered; }));
    sources_.push_back(std::move(s));
  }
}

JoinedRows::Rows JoinedRows::RowsAt(const Source& s, int32_t y) const {
  const catalogue::MapEntry& j = layer_.entry;
  const int32_t h = s.rows->Height();
  const double sy = Snapped(s.entry.Y(j.Lat(y + 0.5)) - 0.5);
  // Rows above or below the face hold nothing of it: its first and last rows stand for them.
  const int32_t first = std::clamp(s.faceRows.first, 0, h - 1),
                last = std::clamp(s.faceRows.last, first, h - 1);
  const int32_t top = int32_t(std::clamp(std::floor(sy), double(first), double(last)));
  return {top, std::min(top + 1, last), int32_t(std::lround(std::clamp(sy - top, 0.0, 1.0) * Weight))};
}

// Reads the picture rows that layer rows y .. y + count - 1 sample, top to bottom, keeping only those.
// False when a picture is damaged.
bool JoinedRows::ReadSources(int32_t y, int32_t count) {
  std::vector<Span> spans;
  for (Source& s : sources_) {
    int32_t top = -1, bottom = -1;
    // A bordered map may also close a crack up to GapPixels above or below its face.
    const int32_t reach = closeGaps_ && s.bordered ? GapPixels : 0;
    for (int32_t r = std::max(y - reach, 0); r < std::min(y + count + reach, Height()); ++r) {
      FaceSpans(s.face, r, Width(), spans);
      if (spans.empty()) continue;
      const Rows at = RowsAt(s, r);
      if (top < 0) top = at.top;
      bottom = at.bottom;
    }
    if (top < 0) continue;
    top = std::max(top, std::min(s.first, s.read));  // rows already let go of are not read again
    // The rows sampled only move down the picture: rows above top are done with.
    const size_t rowBytes = size_t(s.rows->Width()) * 3;
    if (top >= s.read)
      s.held.clear();
    else
      s.held.erase(s.held.begin(), s.held.begin() + std::ptrdiff_t(size_t(top - s.first) * rowBytes));
    s.first = top;
    // Rows above the first one sampled are read into its place.
    s.held.resize(size_t(bottom + 1 - s.first) * rowBytes);
    while (s.read <= bottom) {
      uint8_t* row = s.held.data() + size_t(std::max(s.read - s.first, 0)) * rowBytes;
      if (s.rows->ReadRows(row, 1) != 1) return false;
      if (s.bordered) {
        FaceSpans(s.entry.border, s.read, s.rows->Width(), spans);
        PadOutsideFace(spans, s.rows->Width(), row);
      }
      ++s.read;
    }
  }
  return true;
}

// Picture row pictureRow of map s resampled across, kept in slot of across.
const uint16_t* JoinedRows::Resampled(const Source& s, int32_t pictureRow, int slot, Across& across) const {
  std::vector<uint16_t>& out = across.row[slot];
  if (across.of[slot] == pictureRow) return out.data();
  const int32_t w = s.rows->Width();
  const uint8_t* a = s.held.data() + size_t(pictureRow - s.first) * size_t(w) * 3;
  out.resize(size_t(s.to - s.from) * 3);
  for (int32_t x = s.from; x < s.to; ++x) {
    const size_t l = size_t(s.column[size_t(x)]) * 3,
                 r = size_t(std::min(s.column[size_t(x)] + 1, w - 1)) * 3;
    const int32_t f = s.across[size_t(x)];
    uint16_t* o = out.data() + size_t(x - s.from) * 3;
    for (size_t c = 0; c < 3; ++c) o[c] = uint16_t(a[l + c] * (Weight - f) + a[r + c] * f);
  }
  across.of[slot] = pictureRow;
  return out.data();
}

// Draws map s over the parts of layer row y inside its face, from its held rows.
void JoinedRows::Sample(const Source& s, int32_t y, uint8_t* row, const std::vector<Span>& spans,
                        Across& across) const {
  if (spans.empty()) return;
  const Rows at = RowsAt(s, y);
  const uint8_t* a = s.held.data() + size_t(at.top - s.first) * size_t(s.rows->Width()) * 3;
  const uint16_t *upper = nullptr, *lower = nullptr;
  for (Span span : spans) {
    // Sheets of one scale on one pixel grid: their pixels as they are.
    const int32_t first = s.column[size_t(span.first)], last = s.column[size_t(span.last) - 1];
    if (s.aligned && at.down == 0 && last - first == span.last - 1 - span.first) {
      std::copy(a + size_t(first) * 3, a + size_t(last + 1) * 3, row + size_t(span.first) * 3);
      continue;
    }
    if (!upper) {
      // The slot of the upper row alternates with the row, so the lower one is found in the other.
      const int slot = across.of[1] == at.top ? 1 : 0;
      upper = Resampled(s, at.top, slot, across);
      lower = at.bottom == at.top ? upper : Resampled(s, at.bottom, 1 - slot, across);
    }
    span = {std::clamp(span.first, s.from, s.to), std::clamp(span.last, s.from, s.to)};
    const size_t begin = size_t(span.first - s.from) * 3, end = size_t(span.last - s.from) * 3;
    uint8_t* out = row + size_t(span.first) * 3 - begin;
    Blend(upper + begin, lower + begin, uint32_t(at.down), out + begin, end - begin);
  }
}

struct JoinedRows::RowScratch {
  std::vector<Span> spans, near, gaps;
  std::vector<Across> across;
  std::vector<uint8_t> painted, nearby;  // per layer column: drawn by a face; bordered faces near it
};

namespace {

// The columns within GapPixels of the face in layer row y (rows y - GapPixels .. y + GapPixels, widened
// by as many columns), merged left to right.
void NearSpans(const Face& face, int32_t y, int32_t width, std::vector<Span>& spans,
               std::vector<Span>& near) {
  near.clear();
  for (int32_t r = y - GapPixels; r <= y + GapPixels; ++r) {
    FaceSpans(face, r, width, spans);
    for (const Span& s : spans)
      near.push_back({std::max(s.first - GapPixels, 0), std::min(s.last + GapPixels, width)});
  }
  std::sort(near.begin(), near.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  size_t kept = 0;
  for (const Span& s : near) {
    if (kept > 0 && s.first <= near[kept - 1].last)
      near[kept - 1].last = std::max(near[kept - 1].last, s.last);
    else
      near[kept++] = s;
  }
  near.resize(kept);
}

}  // namespace

void JoinedRows::DrawRow(int32_t y, uint8_t* row, RowScratch& scratch) const {
  FillRow(row, size_t(Width()), fill_);
  if (closeGaps_) scratch.painted.assign(size_t(Width()), 0);
  for (size_t k = 0; k < sources_.size(); ++k) {
    FaceSpans(sources_[k].face, y, Width(), scratch.spans);
    Sample(sources_[k], y, row, scratch.spans, scratch.across[k]);
    if (closeGaps_)
      for (const Span& s : scratch.spans)
        std::fill(scratch.painted.begin() + s.first, scratch.painted.begin() + s.last, 1);
  }
  if (!closeGaps_) return;
  // A crack is left by every face yet lies near two of them.
  scratch.nearby.assign(size_t(Width()), 0);
  for (const Source& s : sources_) {
    if (!s.bordered) continue;
    NearSpans(s.face, y, Width(), scratch.spans, scratch.near);
    for (const Span& n : scratch.near)
      for (int32_t x = n.first; x < n.last; ++x)
        scratch.nearby[size_t(x)] = uint8_t(std::min(scratch.nearby[size_t(x)] + 1, 2));
  }
  for (size_t k = 0; k < sources_.size(); ++k) {
    if (!sources_[k].bordered) continue;
    NearSpans(sources_[k].face, y, Width(), scratch.spans, scratch.near);
    scratch.gaps.clear();
    for (const Span& n : scratch.near)
      for (int32_t x = n.first; x < n.last; ++x) {
        if (scratch.painted[size_t(x)] || scratch.nearby[size_t(x)] < 2) continue;
        if (!scratch.gaps.empty() && scratch.gaps.back().last == x)
          ++scratch.gaps.back().last;
        else
          scratch.gaps.push_back({x, x + 1});
      }
    Sample(sources_[k], y, row, scratch.gaps, scratch.across[k]);
  }
}

// Draws layer rows y .. y + count - 1 into out, in parts on threads; the rows they sample are read.
void JoinedRows::Draw(int32_t y, int32_t count, uint8_t* out) const {
  const size_t rowBytes = size_t(Width()) * 3;
  std::mutex mutex;
  std::exception_ptr failure;
  auto part = [&](int32_t from, int32_t to) {
    try {
      RowScratch scratch;
      scratch.across.resize(sources_.size());
      for (int32_t r = from; r < to; ++r) DrawRow(r, out + size_t(r - y) * rowBytes, scratch);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      failure = std::current_exception();
    }
  };
  const int32_t parts = std::clamp(count / 16, 1, threads_);
  std::vector<std::thread> helpers;
  int32_t from = y;
  for (int32_t p = 1; p < parts; ++p) {
    const int32_t to = y + int32_t(int64_t(count) * p / parts);
    try {
      helpers.emplace_back(part, from, to);
    } catch (const std::system_error&) {
      part(from, to);  // no thread to be had: this one draws it
    }
    from = to;
  }
  part(from, y + count);
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

int32_t JoinedRows::ReadRows(uint8_t* out, int32_t count) {
  const size_t rowBytes = size_t(Width()) * 3;
  int32_t given = 0;
  while (given < count) {
    if (aheadCount_ > 0) {
      const int32_t n = std::min(aheadCount_, count - given);
      std::copy(ahead_.begin() + std::ptrdiff_t(size_t(aheadFirst_) * rowBytes),
                ahead_.begin() + std::ptrdiff_t(size_t(aheadFirst_ + n) * rowBytes),
                out + size_t(given) * rowBytes);
      aheadFirst_ += n;
      aheadCount_ -= n;
      given += n;
      continue;
    }
    const int32_t n = std::min(std::max(count - given, Batch), Height() - next_);
    if (n <= 0) break;
    if (!ReadSources(next_, n)) return -1;
    if (n <= count - given) {
      Draw(next_, n, out + size_t(given) * rowBytes);
      given += n;
    } else {
      ahead_.resize(size_t(n) * rowBytes);
      Draw(next_, n, ahead_.data());
      aheadFirst_ = 0;
      aheadCount_ = n;
    }
    next_ += n;
  }
  return given;
}

}  // namespace karovel::rmp
