#include "rmp/tile_grid.h"

#include <gtest/gtest.h>

#include "tests/rmp/tile_fixtures.h"

namespace karovel::rmp {
namespace {

TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(12.5), 12);
  EXPECT_EQ(RoundHalfEven(37.5), 38);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(-3.5), -4);
  EXPECT_EQ(RoundHalfEven(-48.0000001), -48);
  EXPECT_EQ(RoundHalfEven(2.4999), 2);
  EXPECT_EQ(RoundHalfEven(-0.6), -1);
}

TEST(PlaceOnGrid, WorkedExample) {
  const TileGrid g = PlaceOnGrid(WorkedExample(), 300, 200);
  EXPECT_DOUBLE_EQ(g.tileLonSpan, 0.256);
  EXPECT_DOUBLE_EQ(g.tileLatSpan, 0.256);
  EXPECT_EQ(g.latSign, -1);
  EXPECT_EQ(g.firstColumn, 742);
  EXPECT_EQ(g.firstPixelX, -48);
  EXPECT_EQ(g.firstRow, 156);
  EXPECT_EQ(g.firstPixelY, -64);
  EXPECT_EQ(g.tilesAcross, 2);
  EXPECT_EQ(g.tilesDown, 2);
}

struct PlacementCase {
  const char* what;
  MapEntry entry;
  int32_t firstColumn, firstPixelX, firstRow, firstPixelY, tilesAcross, tilesDown;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.what; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, Fields) {
  const PlacementCase& c = GetParam();
  const TileGrid g = PlaceOnGrid(c.entry, c.entry.imageWidth, c.entry.imageHeight);
  EXPECT_EQ(g.firstColumn, c.firstColumn);
  EXPECT_EQ(g.firstPixelX, c.firstPixelX);
  EXPECT_EQ(g.firstRow, c.firstRow);
  EXPECT_EQ(g.firstPixelY, c.firstPixelY);
  EXPECT_EQ(g.tilesAcross, c.tilesAcross);
  EXPECT_EQ(g.tilesDown, c.tilesDown);
}

// 1/256 degrees a pixel puts grid lines on whole degrees; -180 + 0.5 + 2.5 pixels is a tie.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        // The third column starts at x = 464 = W and holds no pixel.
        PlacementCase{"wide", WorkedExample(464, 200), 742, -48, 156, -64, 3, 2},
        PlacementCase{"onGridLine", Entry(-179.0, 45.0, 1.0 / 256, -1.0 / 256, 256, 256), 1, 0, 45, 0, 2, 2},
        // (c * span - 180 - lon) / lonPerPixel = -2.5 and -3.5: ties to even.
        PlacementCase{"tieEven", Entry(-180 + 2.5 / 256, 90 - 3.5 / 256, 1.0 / 256, -1.0 / 256, 10, 10), 0,
                      -2, 0, -4, 1, 1},
        // North up below the equator, and rows counted northward from the South Pole.
        PlacementCase{"south", Entry(10.0, -20.0, 0.001, -0.001, 300, 200), 742, -48, 429, -176, 2, 2},
        PlacementCase{"positiveLatPerPixel", Entry(10.0, 50.0, 0.001, 0.001, 300, 200), 742, -48, 546, -224,
                      2, 2}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace karovel::rmp
