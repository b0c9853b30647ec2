/*
 * Finds the pixels of a picture whose centres lie inside a map's border. FaceSpans crosses each
 * border edge with a row's centre line and pairs the sorted crossings into runs. FaceRows,
 * FaceTiles and FillOutsideFace call it row by row and reduce those runs to rows, to tiles, or to
 * the tile pixels to paint. PadOutsideFace spreads edge colours into a row outside runs the caller
 * already has.
 */
#include "rmp/map_face.h"

#include <algorithm>
#include <cmath>

namespace karovel::rmp {

namespace {

// The first column whose centre lies at or right of x, within 0 .. width.
int32_t ColumnFrom(double x, int32_t width) {
  // Column c's centre c + 0.5 is at or right of x when c >= x - 0.5: x 3.5 gives 3, x 3.6 gives 4.
  const double c = std::ceil(x - 0.5);
  return int32_t(std::clamp(c, 0.0, double(width)));
}

void Paint(uint8_t* row, int32_t from, int32_t to, const Rgb& fill) {
  for (int32_t i = std::max(from, 0); i < std::min(to, int32_t(TileSize)); ++i)
    std::copy(fill.begin(), fill.end(), row + size_t(i) * 3);
}

}  // namespace

bool HasFace(const catalogue::MapEntry& entry) { return entry.border.size() >= 3; }

void FaceSpans(const std::vector<catalogue::PixelPoint>& border, int32_t y, int32_t width,
               std::vector<Span>& spans) {
  spans.clear();
  const double yc = y + 0.5;
  std::vector<double> crossings;
  for (size_t i = 0; i < border.size(); ++i) {
    const catalogue::PixelPoint& p = border[i];
    const catalogue::PixelPoint& q = border[(i + 1) % border.size()];
    // The half-open test counts a corner lying on the line on one side only, and it skips
    // horizontal edges, so q.y - p.y below is never zero.
    if ((p.y <= yc) == (q.y <= yc)) continue;
    // Corners far out (a damaged file) may give no number, which would break the sort.
    const double x = p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y);
    if (!std::isnan(x)) crossings.push_back(x);
  }
  std::sort(crossings.begin(), crossings.end());
  // Crossings 0-1, 2-3 and so on bound the inside; an unpaired last crossing is left out.
  for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
    const Span s{ColumnFrom(crossings[i], width), ColumnFrom(crossings[i + 1], width)};
    // Pairs with no pixel centre between them are dropped; crossings 2.2 and 4.7 give columns 2 ..
    // 4.
    if (s.first < s.last) spans.push_back(s);
  }
}

void PadOutsideFace(const std::vector<Span>& spans, int32_t width, uint8_t* row) {
  if (spans.empty()) return;
  auto copy = [row](int32_t from, int32_t to, int32_t source) {
    for (int32_t x = from; x < to; ++x)
      std::copy(row + size_t(source) * 3, row + size_t(source) * 3 + 3, row + size_t(x) * 3);
  };
  copy(0, spans.front().first, spans.front().first);
  for (size_t i = 0; i + 1 < spans.size(); ++i) {
    // In a gap the left half takes the pixel before it and the right half the one after: left 10
    // and right 15 fill columns 10-11 from 9 and 12-14 from 15.
    const int32_t left = spans[i].last, right = spans[i + 1].first, middle = left + (right - left) / 2;
    copy(left, middle, left - 1);
    copy(middle, right, right);
  }
  copy(spans.back().last, width, spans.back().last - 1);
}

Span FaceRows(const catalogue::MapEntry& entry, int32_t width, int32_t height) {
  if (!HasFace(entry)) return {0, height - 1};
  Span rows{0, -1};
  std::vector<Span> spans;
  for (int32_t y = 0; y < height; ++y) {
    FaceSpans(entry.border, y, width, spans);
    if (spans.empty()) continue;
    if (rows.last < rows.first) rows.first = y;
    rows.last = y;
  }
  return rows;
}

std::vector<bool> FaceTiles(const catalogue::MapEntry& entry, const TileGrid& g, int32_t width,
                            int32_t height) {
  if (!HasFace(entry)) return {};
  std::vector<bool> kept(size_t(g.TileCount()), false);
  std::vector<Span> spans;
  const int32_t last = std::min<int64_t>(height, int64_t(g.firstPixelY) + int64_t(g.tilesDown) * TileSize);
  for (int32_t y = std::max(0, g.firstPixelY); y < last; ++y) {
    const int64_t row = (int64_t(y) - g.firstPixelY) / TileSize * g.tilesAcross;
    FaceSpans(entry.border, y, width, spans);
    for (const Span& s : spans) {
      const int32_t a0 = int32_t((int64_t(s.first) - g.firstPixelX) / TileSize);
      // These are the tile columns of the run's first and last pixels: firstPixelX 0 and a run
      // over 300 .. 699 give tiles 1 and 2.
      const int32_t a1 = int32_t((int64_t(s.last) - 1 - g.firstPixelX) / TileSize);
      for (int32_t a = a0; a <= std::min(a1, g.tilesAcross - 1); ++a) kept[size_t(row + a)] = true;
    }
  }
  return kept;
}

void FillOutsideFace(const PictureFace& face, int32_t x, int32_t y, const Rgb& fill, uint8_t* tile) {
  const std::vector<catalogue::PixelPoint>* border = face.border;
  const int32_t width = face.width, height = face.height;
  std::vector<Span> spans;
  for (int32_t r = 0; r < TileSize; ++r) {
    uint8_t* row = tile + size_t(r) * TileSize * 3;
    const int64_t py = int64_t(y) + r;
    spans.clear();
    if (py >= 0 && py < height) {
      if (border)
        FaceSpans(*border, int32_t(py), width, spans);
      else
        spans.push_back({0, width});
    }
    int64_t from = x;
    for (const Span& s : spans) {
      // from marks where the current outside stretch starts, kept at -1 or more and clipped to 0
      // by Paint; x 256 and one run 300 .. 400 paint tile columns 0 .. 43 and 144 .. 255.
      Paint(row, int32_t(std::max<int64_t>(from - x, -1)),
            int32_t(std::min<int64_t>(s.first - int64_t(x), TileSize)), fill);
      from = std::max<int64_t>(from, s.last);
    }
    Paint(row, int32_t(std::clamp<int64_t>(from - x, -1, TileSize)), TileSize, fill);
  }
}

}  // namespace karovel::rmp
