#include "georef/map_limits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "georef/warp_map.h"
#include "rmp/build_rmp.h"
#include "rmp/tile_grid.h"

namespace karovel::georef {

catalogue::MapEntry EntryOf(const NorthUpGrid& grid) {
  catalogue::MapEntry entry;
  entry.originLon = grid.originLon;
  entry.originLat = grid.originLat;
  entry.lonPerPixel = grid.lonPerPixel;
  entry.latPerPixel = grid.latPerPixel;
  entry.imageWidth = int32_t(grid.width);
  entry.imageHeight = int32_t(grid.height);
  entry.calibrated = true;
  return entry;
}

bool FitsOneLayer(const std::string& who, const NorthUpGrid& grid, MessageSink& messages) {
  const uint64_t bytes = uint64_t(grid.width) * uint64_t(grid.height) * 3;
  if (grid.width > INT32_MAX || grid.height > INT32_MAX || bytes >= MaxNorthUpBytes) {
    messages.Show(who + ": the north-up picture would be " + std::to_string(grid.width) + " x " +
                      std::to_string(grid.height) + " pixels, more than 2 GB",
                  "Error");
    return false;
  }
  try {
    const rmp::TileGrid tiles = rmp::PlaceOnGrid(EntryOf(grid), int32_t(grid.width), int32_t(grid.height));
    if (tiles.TileCount() <= rmp::MaxLayerTiles) return true;
    messages.Show(who + " needs " + std::to_string(tiles.TileCount()) +
                      " tiles, but one layer holds at most " + std::to_string(rmp::MaxLayerTiles) + " tiles",
                  "Error");
  } catch (const std::domain_error&) {
    messages.Show(who + " cannot be placed on the tile grid: its coordinates are out of range", "Error");
  }
  return false;
}

double BestShift(const std::vector<double>& landed, const std::vector<double>& typed) {
  // A point's residual falls at slope 1 as s grows and jumps by 1 where landed + s crosses half a pixel.
  // Between two such cuts every residual falls alike, so their largest magnitude is smallest where the
  // highest and the lowest lie evenly about zero. Shifts within Margin of a cut are avoided: a point
  // there could round either way.
  constexpr double Margin = 1e-6;
  std::vector<double> cuts{0.0, 1.0};
  for (double a : landed) cuts.push_back(0.5 - a - std::floor(0.5 - a));
  std::sort(cuts.begin(), cuts.end());
  double best = 0, smallest = HUGE_VAL;
  for (size_t i = 0; i + 1 < cuts.size() && !landed.empty(); ++i) {
    const double low = cuts[i] + Margin, high = cuts[i + 1] - Margin;
    if (!(low <= high)) continue;
    const double middle = (low + high) / 2;
    double top = -HUGE_VAL, bottom = HUGE_VAL;  // residual + s, the same all along this stretch
    for (size_t k = 0; k < landed.size(); ++k) {
      const double r = std::nearbyint(landed[k] + middle) - typed[k];
      top = std::fmax(top, r), bottom = std::fmin(bottom, r);
    }
    const double s = std::clamp((top + bottom) / 2, low, high);
    const double largest = std::fmax(top - s, s - bottom);
    if (largest < smallest) smallest = largest, best = s;
  }
  return best;
}

void PixelOnGrid(const NorthUpGrid& grid, double lon, double lat, int32_t& x, int32_t& y) {
  auto clamp = [](double v) {
    if (!std::isfinite(v)) return int32_t(0);
    return int32_t(std::fmax(double(INT32_MIN), std::fmin(double(INT32_MAX), std::nearbyint(v))));
  };
  x = clamp((lon - grid.originLon) / grid.lonPerPixel);
  y = clamp((lat - grid.originLat) / grid.latPerPixel);
}

}  // namespace karovel::georef
