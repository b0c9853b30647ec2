#include "rmp/join.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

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
    const double lon = e.originLon + p.x * e.lonPerPixel, lat = e.originLat + p.y * e.latPerPixel;
    b = {std::min(b.west, lon), std::max(b.east, lon), std::min(b.south, lat), std::max(b.north, lat)};
  }
  return b;
}

bool NearScales(const catalogue::MapEntry& a, const catalogue::MapEntry& b) {
  const double x = a.lonPerPixel / b.lonPerPixel, y = a.latPerPixel / b.latPerPixel;
  return std::max(x, 1 / x) <= JoinScaleFactor && std::max(y, 1 / y) <= JoinScaleFactor;
}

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

int Root(std::vector<int>& parent, int i) {
  while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
  return i;
}

}  // namespace

std::vector<std::vector<int>> JoinGroups(const catalogue::MapCatalogue& catalogue, bool join) {
  const int n = catalogue.mapCount;
  std::vector<int> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  for (int i = 0; join && i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const catalogue::MapEntry &a = catalogue.entries[size_t(i)], &b = catalogue.entries[size_t(j)];
      if (NearScales(a, b) && Touch(a, b)) parent[size_t(Root(parent, j))] = Root(parent, i);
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
  j.imageWidth = int32_t(std::ceil((all.east - all.west) / j.lonPerPixel - 1e-6));
  j.imageHeight = int32_t(std::ceil((all.south - all.north) / j.latPerPixel - 1e-6));
  j.calibrated = true;
  for (int i : group) {
    const catalogue::MapEntry& e = catalogue.entries[size_t(i)];
    Face face = FaceOf(e);
    for (catalogue::PixelPoint& p : face)
      p = {(e.originLon + p.x * e.lonPerPixel - j.originLon) / j.lonPerPixel,
           (e.originLat + p.y * e.latPerPixel - j.originLat) / j.latPerPixel};
    layer.faces.push_back(std::move(face));
  }
  return layer;
}

JoinedRows::JoinedRows(const catalogue::MapCatalogue& catalogue, const std::vector<int>& group,
                       const JoinedLayer& layer, std::vector<std::unique_ptr<image::RowReader>> sources,
                       const Rgb& fill)
    : RowReader(layer.entry.imageWidth, layer.entry.imageHeight), layer_(layer), fill_(fill) {
  const catalogue::MapEntry& j = layer.entry;
  for (size_t k = 0; k < group.size(); ++k) {
    Source s;
    s.entry = catalogue.entries[size_t(group[k])];
    s.face = layer.faces[k];
    s.rows = std::move(sources[k]);
    s.above.resize(size_t(s.rows->Width()) * 3);
    s.below.resize(s.above.size());
    for (int32_t x = 0; x < Width(); ++x) {
      const double sx =
          Snapped((j.originLon + (x + 0.5) * j.lonPerPixel - s.entry.originLon) / s.entry.lonPerPixel - 0.5);
      const double left = std::clamp(std::floor(sx), 0.0, double(s.rows->Width() - 1));
      s.column.push_back(int32_t(left));
      // Past the last column both samples are that column: the weight does not matter, and none keeps
      // the sheet's copy exact.
      const bool past = sx >= s.rows->Width() - 1;
      s.across.push_back(past ? 0 : int32_t(std::lround(std::clamp(sx - left, 0.0, 1.0) * Weight)));
      s.aligned = s.aligned && s.across.back() == 0;
    }
    sources_.push_back(std::move(s));
  }
}

// Draws map s over the parts of layer row y inside its face. False when its picture is damaged.
bool JoinedRows::Sample(Source& s, int32_t y, uint8_t* row, std::vector<Span>& spans) {
  FaceSpans(s.face, y, Width(), spans);
  if (spans.empty()) return true;
  const catalogue::MapEntry& j = layer_.entry;
  const int32_t h = s.rows->Height(), w = s.rows->Width();
  const double sy =
      Snapped((j.originLat + (y + 0.5) * j.latPerPixel - s.entry.originLat) / s.entry.latPerPixel - 0.5);
  const int32_t top = int32_t(std::clamp(std::floor(sy), 0.0, double(h - 1)));
  const int32_t bottom = std::min(top + 1, h - 1);
  const int32_t down = int32_t(std::lround(std::clamp(sy - top, 0.0, 1.0) * Weight));
  while (s.read <= bottom) {
    std::swap(s.above, s.below);
    if (s.rows->ReadRows(s.below.data(), 1) != 1) return false;
    ++s.read;
  }
  const uint8_t* a = bottom == top ? s.below.data() : s.above.data();
  const uint8_t* b = s.below.data();
  for (const Span& span : spans) {
    // Sheets of one scale on one pixel grid: their pixels as they are.
    const int32_t first = s.column[size_t(span.first)], last = s.column[size_t(span.last) - 1];
    if (s.aligned && down == 0 && last - first == span.last - 1 - span.first) {
      std::copy(a + size_t(first) * 3, a + size_t(last + 1) * 3, row + size_t(span.first) * 3);
      continue;
    }
    for (int32_t x = span.first; x < span.last; ++x) {
      const size_t l = size_t(s.column[size_t(x)]) * 3,
                   r = size_t(std::min(s.column[size_t(x)] + 1, w - 1)) * 3;
      const int32_t f = s.across[size_t(x)];
      for (size_t c = 0; c < 3; ++c) {
        const int32_t upper = a[l + c] * (Weight - f) + a[r + c] * f,
                      lower = b[l + c] * (Weight - f) + b[r + c] * f;
        row[size_t(x) * 3 + c] =
            uint8_t((upper * (Weight - down) + lower * down + Weight * Weight / 2) / (Weight * Weight));
      }
    }
  }
  return true;
}

int32_t JoinedRows::ReadRows(uint8_t* out, int32_t count) {
  std::vector<Span> spans;
  int32_t given = 0;
  for (; given < count && next_ < Height(); ++given, ++next_) {
    uint8_t* row = out + size_t(given) * size_t(Width()) * 3;
    FillRow(row, size_t(Width()), fill_);
    for (Source& s : sources_)
      if (!Sample(s, next_, row, spans)) return -1;
  }
  return given;
}

}  // namespace karovel::rmp
