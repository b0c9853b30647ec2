/*
 * Turns a north-up latitude/longitude extent into the grids of its pictures and their catalogue
 * entries. NorthUpGrids runs the path: PlaceableOnLatLon refuses a pole or a crossing of longitude
 * 180 that may not be split, LiesAcross180 then chooses SplitAt180's two halves or one
 * TileAlignedGrid, and FitsOneLayer checks each grid. EntryOf and CornerRecord give the
 * calibration, with longitudes brought into -180 to 180 by WrapShift.
 */
#include "georef/map_limits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "catalogue/calibration.h"
#include "georef/warp_map.h"
#include "rmp/build_rmp.h"
#include "rmp/tile_grid.h"

namespace karovel::georef {

// Worked: lon 190 gives floor(370/360) = 1, a shift of 360, so 190 becomes -170; lon 180 also
// shifts by 360 and becomes -180; a non-finite lon gets no shift.
double WrapShift(double lon) { return std::isfinite(lon) ? 360 * std::floor((lon + 180) / 360) : 0; }

catalogue::MapEntry EntryOf(const NorthUpGrid& grid) {
  catalogue::MapEntry entry;
  // Half a pixel in, so that an origin a hair west of -180 after its shift is not taken round again.
  entry.SetPlacement(grid.Shifted(-WrapShift(grid.Lon(0.5))));
  entry.imageWidth = int32_t(grid.width);
  entry.imageHeight = int32_t(grid.height);
  entry.calibrated = true;
  return entry;
}

bool FitsOneLayer(const std::string& who, const NorthUpGrid& grid, MessageSink& messages) {
  // Three bytes a pixel; the 32-bit size tests come before the byte test in the condition.
  const uint64_t bytes = uint64_t(grid.width) * uint64_t(grid.height) * 3;
  if (grid.width > INT32_MAX || grid.height > INT32_MAX || bytes >= MaxNorthUpBytes) {
    messages.Show(who + ": the north-up picture would be " + std::to_string(grid.width) + " x " +
                      std::to_string(grid.height) + " pixels, more than 2 GB",
                  "Error");
    return false;
  }
  // A domain_error from placing on the tile grid becomes an "Error" message and false rather than
  // leaving this function.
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

bool LiesAcross180(const NorthUpExtent& extent) {
  // An edge within half a pixel of the line is on it (a world map's edges come back from PROJ so).
  const double slack = extent.lonStep / 2;
  // Worked: west 170, east 190, step 0.01: slack 0.005, WrapShift(170.005) is 0 and 189.995
  // exceeds 180, so it lies across; an east of exactly 180 gives 179.995 and does not.
  return extent.acrossAntimeridian || extent.east - slack - WrapShift(extent.west + slack) > 180;
}

bool PlaceableOnLatLon(const std::string& who, const NorthUpExtent& extent, MessageSink& messages,
                       bool splitAt180) {
  if (extent.poleInside != 0) {
    messages.Show(who + " shows the " + (extent.poleInside > 0 ? "North" : "South") +
                      " Pole, which a north-up map on latitude/longitude cannot hold",
                  "Error");
    return false;
  }
  if (!splitAt180 && LiesAcross180(extent)) {
    messages.Show(who + " lies across longitude 180, which one north-up map on latitude/longitude cannot",
                  "Error");
    return false;
  }
  return true;
}

namespace {

// Pixels needed for a span of `pixels` (a hair above a whole number is rounding, not a further pixel).
int64_t PixelsFor(double pixels) {
  // Worked: 100.0000004 gives ceil(99.9999994) = 100, while 100.2 gives 101; anything below one
  // pixel gives 1, and the cap of 1e15 keeps the cast in range.
  const double whole = std::ceil(pixels - 1e-6);
  return whole < 1 ? 1 : whole > 1e15 ? int64_t(1e15) : int64_t(whole);
}

}  // namespace

NorthUpGrid TileAlignedGrid(const NorthUpExtent& extent) {
  const double shift = WrapShift(extent.west);
  // Worked: step 0.5 and west -179.3: shift 0, floor(0.7 / 0.5) = 1, origin -179.5, half a pixel
  // west of the extent; north is snapped up from 90 in whole latSteps likewise.
  const double west = shift - 180 + std::floor((extent.west - shift + 180) / extent.lonStep) * extent.lonStep;
  const double north = 90 - std::floor((90 - extent.north) / extent.latStep) * extent.latStep;
  NorthUpGrid grid{catalogue::NorthUp(west, north, extent.lonStep, extent.latStep)};
  grid.width = PixelsFor(grid.X(extent.east));
  grid.height = PixelsFor(grid.Y(extent.south));
  return grid;
}

std::array<NorthUpGrid, 2> SplitAt180(const NorthUpExtent& extent) {
  // The line is longitude 180 in the west edge's own wrap: a west of 170 gives a shift of 0 and a
  // line at 180.
  const double line = WrapShift(extent.west) + 180;
  NorthUpExtent west = extent, east = extent;
  west.east = line;
  east.west = line;
  NorthUpGrid w = TileAlignedGrid(west);
  // Whole pixels only up to the line: a map may not reach past it.
  w.width = std::max<int64_t>(1, int64_t(std::floor(w.X(line) + 1e-6)));
  return {w, TileAlignedGrid(east)};
}

std::vector<NorthUpGrid> NorthUpGrids(const std::string& who, const NorthUpExtent& extent,
                                      MessageSink& messages, bool splitAt180) {
  if (!PlaceableOnLatLon(who, extent, messages, splitAt180)) return {};
  std::vector<NorthUpGrid> grids;
  if (LiesAcross180(extent)) {
    const std::array<NorthUpGrid, 2> halves = SplitAt180(extent);
    grids.assign(halves.begin(), halves.end());
  } else {
    grids.push_back(TileAlignedGrid(extent));
  }
  // One grid too big empties the whole result, so a caller never gets one half alone.
  for (const NorthUpGrid& grid : grids)
    if (!FitsOneLayer(who, grid, messages)) return {};
  return grids;
}

std::string HalfPath(const std::string& target, const std::string& side) {
  const size_t dot = target.find_last_of('.'), slash = target.find_last_of('/');
  // A dot only in a folder name, or none at all, puts the side at the end: "a/b.tif" gives
  // "a/b-west.tif", "maps.v2/sheet" gives "maps.v2/sheet-west".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return target + "-" + side;
  return target.substr(0, dot) + "-" + side + target.substr(dot);
}

catalogue::MapRecord CornerRecord(const NorthUpGrid& grid) {
  catalogue::MapRecord record;
  record.entry = EntryOf(grid);
  const catalogue::MapEntry& e = record.entry;
  // The far corners are never at pixel 0, so the four points stay apart even for a picture one
  // pixel wide or high.
  const int32_t right = int32_t(std::max<int64_t>(grid.width - 1, 1));
  const int32_t bottom = int32_t(std::max<int64_t>(grid.height - 1, 1));
  const int32_t corners[4][2] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
  for (size_t k = 0; k < 4; ++k) {
    catalogue::ReferencePoint& p = record.points[k];
    p.pixelX = corners[k][0];
    p.pixelY = corners[k][1];
    // Where the pixel's centre lies, which is what a point on a pixel stands for.
    p.longitude = e.Lon(catalogue::PointPosition(p.pixelX));
    p.latitude = e.Lat(catalogue::PointPosition(p.pixelY));
    p.active = true;
  }
  return record;
}

void PixelOnGrid(catalogue::PixelPoint position, int32_t& x, int32_t& y) {
  auto clamp = [](double v) {
    // A non-finite coordinate becomes 0; others are rounded to nearest and clamped into 32 bits,
    // so 3e9 becomes INT32_MAX.
    if (!std::isfinite(v)) return int32_t(0);
    return int32_t(std::fmax(double(INT32_MIN), std::fmin(double(INT32_MAX), std::nearbyint(v))));
  };
  x = clamp(position.x);
  y = clamp(position.y);
}

}  // namespace karovel::georef
