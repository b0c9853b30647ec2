#include "rmp/tile_grid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace karovel::rmp {

double RoundHalfEven(double value) {
  const double lower = std::floor(value);
  const double fraction = value - lower;
  if (fraction < 0.5) return lower;
  if (fraction > 0.5) return lower + 1;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

namespace {

// A grid value that must fit int32; calibrations from map files are not checked on the way in.
int32_t GridInt(double value) {
  if (!(std::fabs(value) < 2147483647.0)) throw std::domain_error("calibration off the tile grid");
  return static_cast<int32_t>(value);
}

}  // namespace

catalogue::PixelPoint TileCorner(const catalogue::Placement& placement, const TileGrid& g) {
  const double lon = g.firstColumn * g.tileLonSpan - 180, along = g.firstRow * g.tileLatSpan;
  return {placement.X(lon), placement.Y(g.latSign > 0 ? along - 90 : 90 - along)};
}

TileGrid PlaceOnGrid(const catalogue::MapEntry& entry, int32_t width, int32_t height) {
  if (!std::isfinite(entry.originLon) || !std::isfinite(entry.originLat) ||
      !std::isfinite(entry.lonPerPixel) || !std::isfinite(entry.latPerPixel) || entry.lonPerPixel == 0 ||
      entry.latPerPixel == 0)
    throw std::domain_error("calibration off the tile grid");
  TileGrid g;
  g.tileLonSpan = entry.LonSpan(TileSize);
  g.firstColumn = GridInt(std::trunc((180 + entry.originLon) / g.tileLonSpan));
  g.latSign = entry.latPerPixel > 0 ? 1 : -1;
  g.tileLatSpan = std::fabs(entry.LatSpan(TileSize));
  g.firstRow = GridInt(std::trunc((g.latSign * entry.originLat + 90) / g.tileLatSpan));
  const catalogue::PixelPoint corner = TileCorner(entry, g);
  g.firstPixelX = GridInt(RoundHalfEven(corner.x));
  g.firstPixelY = GridInt(RoundHalfEven(corner.y));
  // An edge on a grid line can come out a hair before it (50 N at 1e-5 degrees a pixel is row
  // 15624.99999...): the pixel grid is snapped to whole pixels, and a first tile that ends where the
  // picture begins holds none of it.
  if (g.firstPixelX <= -TileSize) g.firstColumn = GridInt(g.firstColumn + 1.0), g.firstPixelX += TileSize;
  if (g.firstPixelY <= -TileSize) g.firstRow = GridInt(g.firstRow + 1.0), g.firstPixelY += TileSize;
  // A first tile right of or below the picture's start (a scale with the wrong sign, a corner west of
  // -180) cannot be tiled.
  if (g.firstPixelX > 0 || g.firstPixelY > 0) throw std::domain_error("calibration off the tile grid");
  // Only tiles that hold a pixel of the picture; an empty picture still gets its first tile.
  g.tilesAcross =
      GridInt(double(std::max<int64_t>((int64_t(width) - g.firstPixelX + TileSize - 1) / TileSize, 1)));
  g.tilesDown =
      GridInt(double(std::max<int64_t>((int64_t(height) - g.firstPixelY + TileSize - 1) / TileSize, 1)));
  return g;
}

Refusal CheckWritable(const catalogue::MapEntry& e, int32_t width, int32_t height) {
  if (!std::isfinite(e.originLon) || !std::isfinite(e.originLat) || !std::isfinite(e.lonPerPixel) ||
      !std::isfinite(e.latPerPixel) || e.lonPerPixel == 0 || e.latPerPixel == 0)
    return Refusal::OffTheGrid;
  if (e.lonPerPixel < 0 || e.latPerPixel > 0) return Refusal::NotNorthUp;
  const double halfX = e.LonSpan(0.5), halfY = -e.LatSpan(0.5);
  const double south = e.Lat(height), east = e.Lon(width);
  if (e.originLat - 90 > halfY || -90 - south > halfY) return Refusal::PastAPole;
  if (-180 - e.originLon > halfX || east - 180 > halfX) return Refusal::PastTheAntimeridian;
  try {
    PlaceOnGrid(e, width, height);
  } catch (const std::domain_error&) {
    return Refusal::OffTheGrid;
  }
  return Refusal::None;
}

}  // namespace karovel::rmp
