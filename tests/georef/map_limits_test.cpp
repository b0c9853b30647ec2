#include "georef/map_limits.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rmp/tile_grid.h"

namespace karovel::georef {
namespace {

// Extents of warped pictures east and west, north and south, at scales from a street plan to a country.
struct ExtentCase {
  const char* name;
  NorthUpExtent extent;
};

class TileAligned : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(TileAligned, TheBuildPlacesThePictureWhereItsGridPutsIt) {
  const NorthUpExtent& e = GetParam().extent;
  const NorthUpGrid grid = TileAlignedGrid(e);
  // The build's tile grid takes the picture's first pixel where the grid's origin says, to a hair.
  const rmp::TileGrid tiles = rmp::PlaceOnGrid(EntryOf(grid), int32_t(grid.width), int32_t(grid.height));
  const double placedLon =
      -180 + tiles.firstColumn * tiles.tileLonSpan - tiles.firstPixelX * grid.lonPerPixel;
  const double placedLat = 90 - tiles.firstRow * tiles.tileLatSpan - tiles.firstPixelY * grid.latPerPixel;
  EXPECT_NEAR((placedLon - grid.originLon) / grid.lonPerPixel, 0, 1e-6);
  EXPECT_NEAR((placedLat - grid.originLat) / grid.latPerPixel, 0, 1e-6);
  // The grid covers the extent, with less than a pixel to spare on each side.
  EXPECT_EQ(grid.lonPerPixel, e.lonStep);
  EXPECT_EQ(grid.latPerPixel, -e.latStep);
  const double west = (e.west - grid.originLon) / e.lonStep, north = (grid.originLat - e.north) / e.latStep;
  const double east = grid.width - (e.east - grid.originLon) / e.lonStep;
  const double south = grid.height - (grid.originLat - e.south) / e.latStep;
  for (const double spare : {west, north, east, south}) {
    EXPECT_GT(spare, -1e-6);
    EXPECT_LT(spare, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Extents, TileAligned,
                         ::testing::Values(ExtentCase{"Alps", {11.5, 48.48, 11.53, 48.5, 6.77e-5, 4.52e-5}},
                                           ExtentCase{"Andes",
                                                      {-70.31, -33.6, -70.2, -33.45, 8.3e-5, 8.3e-5}},
                                           ExtentCase{"Alaska", {-151.3, 60.1, -149.9, 61.2, 1.7e-3, 8.9e-4}},
                                           ExtentCase{"OnTheOrigin", {-180, 89, -179, 90, 1e-3, 1e-3}},
                                           ExtentCase{"Country", {5.9, 45.8, 10.5, 47.8, 4.1e-3, 2.7e-3}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karovel::georef
