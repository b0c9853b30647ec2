#include "rmp/layer_split.h"

#include <algorithm>

namespace karovel::rmp {

namespace {

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

std::vector<LayerRect> SplitIntoLayers(const TileGrid& grid, int32_t maxTiles) {
  const int32_t across = grid.tilesAcross, down = grid.tilesDown;
  if (grid.TileCount() <= maxTiles) return {{0, 0, across, down}};
  // Rectangles w wide and as tall as w allows; the fewest, the widest first.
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
  catalogue::MapEntry e = entry;
  if (x0 == 0 && y0 == 0 && x1 == width && y1 == height) return e;  // the whole map: its own bounds
  e.originLon = entry.originLon + x0 * entry.lonPerPixel;
  e.originLat = entry.originLat + y0 * entry.latPerPixel;
  e.imageWidth = int32_t(std::max<int64_t>(x1 - x0, 0));
  e.imageHeight = int32_t(std::max<int64_t>(y1 - y0, 0));
  return e;
}

}  // namespace karovel::rmp
