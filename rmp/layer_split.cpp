#include "rmp/layer_split.h"

#include <algorithm>
#include <cstdint>

namespace karovel::rmp {

namespace {

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Equal rectangles, w wide and as tall as w allows, in a regular grid (the last column and row take
// what is left); of the divisions into the fewest, the widest.
std::vector<LayerRect> Regular(int32_t across, int32_t down, int32_t maxTiles) {
  int32_t bestWidth = 1;
  int64_t best = -1;
  for (int32_t w = std::min(across, maxTiles); w >= 1; --w) {
    const int32_t h = std::min(down, maxTiles / w);
    const int64_t count = CeilDiv(across, w) * CeilDiv(down, h);
    if (best < 0 || count < best) best = count, bestWidth = w;
  }
  const int32_t w = bestWidth, h = std::min(down, maxTiles / w);
  std::vector<LayerRect> rects;
  for (int32_t row = 0; row < down; row += h)
    for (int32_t column = 0; column < across; column += w)
      rects.push_back({column, row, std::min(w, across - column), std::min(h, down - row)});
  return rects;
}

// Bands of whole tile rows, each cut into as few columns as its height allows, as equal as can be (the
// wider first); the band heights give the fewest rectangles, and between as few the top band is the
// shortest.
std::vector<LayerRect> Bands(int32_t across, int32_t down, int32_t maxTiles) {
  const auto columns = [&](int32_t h) { return int32_t(CeilDiv(across, maxTiles / h)); };
  // Fewer rows never need more rectangles, so of the heights with one column count only the tallest
  // can do better than another; the rest of the rows as one band is tried as well.
  const int32_t tallest = std::min(down, maxTiles);
  std::vector<int32_t> heights;
  for (int32_t h = 1; h <= tallest; ++h)
    if (h == tallest || columns(h + 1) > columns(h)) heights.push_back(h);
  // least[r]: the fewest rectangles for the last r rows; top[r]: the height of their top band.
  std::vector<int64_t> least(size_t(down) + 1, 0);
  std::vector<int32_t> top(size_t(down) + 1, 0);
  for (int32_t r = 1; r <= down; ++r) {
    least[size_t(r)] = INT64_MAX;
    const auto consider = [&](int32_t h) {
      const int64_t count = columns(h) + least[size_t(r - h)];
      if (count < least[size_t(r)]) least[size_t(r)] = count, top[size_t(r)] = h;
    };
    for (size_t j = 0; j < heights.size() && heights[j] < r; ++j) consider(heights[j]);
    if (r <= maxTiles) consider(r);
  }
  std::vector<LayerRect> rects;
  for (int32_t row = 0, h = 0; row < down; row += h) {
    h = top[size_t(down - row)];
    const int32_t k = columns(h);
    for (int32_t j = 0, column = 0; j < k; ++j) {
      const int32_t w = across / k + (j < across % k ? 1 : 0);
      rects.push_back({column, row, w, h});
      column += w;
    }
  }
  return rects;
}

// Bands of whole tile columns, in row-major order of the rectangles.
std::vector<LayerRect> ColumnBands(int32_t across, int32_t down, int32_t maxTiles) {
  std::vector<LayerRect> rects = Bands(down, across, maxTiles);
  for (LayerRect& r : rects) r = {r.row, r.column, r.down, r.across};
  std::sort(rects.begin(), rects.end(), [](const LayerRect& x, const LayerRect& y) {
    return x.row != y.row ? x.row < y.row : x.column < y.column;
  });
  return rects;
}

}  // namespace

std::vector<LayerRect> SplitIntoLayers(const TileGrid& grid, int32_t maxTiles) {
  const int32_t across = grid.tilesAcross, down = grid.tilesDown;
  if (grid.TileCount() <= maxTiles) return {{0, 0, across, down}};
  // The regular grid where it needs no more rectangles, so that its layers stay as they were.
  std::vector<LayerRect> best = Regular(across, down, maxTiles), rows = Bands(across, down, maxTiles),
                         columns = ColumnBands(across, down, maxTiles);
  if (rows.size() < best.size()) best = std::move(rows);
  if (columns.size() < best.size()) best = std::move(columns);
  return best;
}

size_t LayerOf(const std::vector<LayerRect>& rects, int32_t column, int32_t row) {
  for (size_t k = 0; k < rects.size(); ++k) {
    const LayerRect& r = rects[k];
    if (column >= r.column && column - r.column < r.across && row >= r.row && row - r.row < r.down) return k;
  }
  return rects.size();
}

TileGrid LayerGrid(const TileGrid& grid, const LayerRect& rect) {
  TileGrid g = grid;
  g.firstColumn += rect.column;
  g.firstRow += rect.row;
  g.firstPixelX += rect.column * TileSize;
  g.firstPixelY += rect.row * TileSize;
  g.tilesAcross = rect.across;
  g.tilesDown = rect.down;
  return g;
}

catalogue::MapEntry LayerEntry(const catalogue::MapEntry& entry, const TileGrid& g, int32_t width,
                               int32_t height) {
  const int32_t x0 = std::max(g.firstPixelX, 0), y0 = std::max(g.firstPixelY, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(g.firstPixelX) + int64_t(g.tilesAcross) * TileSize, width);
  const int64_t y1 = std::min<int64_t>(int64_t(g.firstPixelY) + int64_t(g.tilesDown) * TileSize, height);
  if (x0 == 0 && y0 == 0 && x1 == width && y1 == height) return entry;  // the whole map: its own bounds
  return catalogue::Cropped(entry, {double(x0), double(y0)}, int32_t(std::max<int64_t>(x1 - x0, 0)),
                            int32_t(std::max<int64_t>(y1 - y0, 0)));
}

}  // namespace karovel::rmp
