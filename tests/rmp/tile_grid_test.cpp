/*
 * Tests how a calibrated map is placed on the tile grid and whether it can be written at all.
 * RoundHalfEven is checked on ties and near-ties. PlaceOnGrid's first column and row, pixel
 * offsets and tile counts are checked on the worked example and on named edge cases.
 * CheckWritable's refusals cover bad scales, wrong orientation, the poles and the antimeridian. A
 * last test moves a bordered face by snap offsets with OnGridRows and checks that no pixel inside
 * the moved border is mixed with the black around it. Each parameter case carries a name, used
 * both as its printed form and as its test name.
 */
#include "rmp/tile_grid.h"

#include <gtest/gtest.h>

#include "rmp/band_tiler.h"
#include "rmp/grid_snap.h"
#include "rmp/map_face.h"
#include "tests/rmp/tile_fixtures.h"

namespace karovel::rmp {
namespace {

// Only exact halves go to the even neighbour; -48.0000001 is not a tie and rounds to -48.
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
  // 256 pixels at 0.001 degrees a pixel give 0.256 degrees per tile.
  EXPECT_DOUBLE_EQ(g.tileLonSpan, 0.256);
  EXPECT_DOUBLE_EQ(g.tileLatSpan, 0.256);
  EXPECT_EQ(g.latSign, -1);
  EXPECT_EQ(g.firstColumn, 742);
  // (10 + 180) / 0.256 = 742.19, so column 742 starts at 742 * 0.256 - 180 = 9.952, which is 48
  // pixels west of the map.
  EXPECT_EQ(g.firstPixelX, -48);
  EXPECT_EQ(g.firstRow, 156);
  // (90 - 50) / 0.256 = 156.25, so row 156 starts at 90 - 39.936 = 50.064, which is 64 pixels
  // above the map.
  EXPECT_EQ(g.firstPixelY, -64);
  EXPECT_EQ(g.tilesAcross, 2);
  // 300 + 48 = 348 pixels across and 200 + 64 = 264 down each need two tiles.
  EXPECT_EQ(g.tilesDown, 2);
}

struct PlacementCase {
  const char* what;
  MapEntry entry;
  int32_t firstColumn, firstPixelX, firstRow, firstPixelY, tilesAcross, tilesDown;
};

// Lets gtest print only the case's name instead of dumping the whole MapEntry.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.what; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, Fields) {
  const PlacementCase& c = GetParam();
  // Each case places the map at its own image size.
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
        // A column that would start at x = 464 = W would hold no pixel.
        PlacementCase{"wide", WorkedExample(464, 200), 742, -48, 156, -64, 2, 2},
        PlacementCase{"onGridLine", Entry(-179.0, 45.0, 1.0 / 256, -1.0 / 256, 512, 512), 1, 0, 45, 0, 2, 2},
        // Both edges on grid lines that the division puts a hair before (1249.99999... and 15624.99999...).
        PlacementCase{"hairBeforeGridLine", Entry(-176.8, 50.0, 1e-5, -1e-5, 512, 512), 1250, 0, 15625, 0, 2,
                      2},
        // (c * span - 180 - lon) / lonPerPixel = -2.5 and -3.5: ties to even.
        PlacementCase{"tieEven", Entry(-180 + 2.5 / 256, 90 - 3.5 / 256, 1.0 / 256, -1.0 / 256, 10, 10), 0,
                      -2, 0, -4, 1, 1},
        // North up below the equator, and rows counted northward from the South Pole.
        PlacementCase{"south", Entry(10.0, -20.0, 0.001, -0.001, 300, 200), 742, -48, 429, -176, 2, 2},
        PlacementCase{"positiveLatPerPixel", Entry(10.0, 50.0, 0.001, 0.001, 300, 200), 742, -48, 546, -224,
                      2, 2}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.what); });

struct WritableCase {
  const char* what;
  MapEntry entry;
  Refusal refusal;
};

void PrintTo(const WritableCase& c, std::ostream* os) { *os << c.what; }

class Writable : public ::testing::TestWithParam<WritableCase> {};

TEST_P(Writable, Refusal) {
  const WritableCase& c = GetParam();
  // Every case is checked at its own image size, which is what lets the edge cases land past the
  // world's edges.
  EXPECT_EQ(CheckWritable(c.entry, c.entry.imageWidth, c.entry.imageHeight), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Writable,
    ::testing::Values(
        WritableCase{"inside", WorkedExample(), Refusal::None},
        WritableCase{"wholeWorld", Entry(-180, 90, 0.1, -0.1, 3600, 1800), Refusal::None},
        // Less than half a pixel past the edges of the world.
        WritableCase{"aHairPastNorthWest", Entry(-180.0004, 90.0004, 0.001, -0.001, 300, 200), Refusal::None},
        WritableCase{"aHairPastSouthEast", Entry(179.7004, -89.8004, 0.001, -0.001, 300, 200), Refusal::None},
        WritableCase{"zeroScale", Entry(10, 50, 0, -0.001, 300, 200), Refusal::OffTheGrid},
        WritableCase{"notANumber", Entry(std::nan(""), 50, 0.001, -0.001, 300, 200), Refusal::OffTheGrid},
        // Columns past 32 bits.
        WritableCase{"tinyScale", Entry(10, 50, 1e-300, -0.001, 300, 200), Refusal::OffTheGrid},
        WritableCase{"eastLeft", Entry(10, 50, -0.001, -0.001, 300, 200), Refusal::NotNorthUp},
        WritableCase{"southUp", Entry(10, 50, 0.001, 0.001, 300, 200), Refusal::NotNorthUp},
        WritableCase{"pastTheNorthPole", Entry(10, 90.1, 0.001, -0.001, 300, 200), Refusal::PastAPole},
        WritableCase{"pastTheSouthPole", Entry(10, -89.9, 0.001, -0.001, 300, 200), Refusal::PastAPole},
        WritableCase{"acrossTheAntimeridian", Entry(179.9, 50, 0.001, -0.001, 300, 200),
                     Refusal::PastTheAntimeridian},
        WritableCase{"westOfIt", Entry(-180.1, 50, 0.001, -0.001, 300, 200), Refusal::PastTheAntimeridian},
        WritableCase{"farEast", Entry(1e300, 50, 0.001, -0.001, 300, 200), Refusal::PastTheAntimeridian}),
    [](const ::testing::TestParamInfo<WritableCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace karovel::rmp

namespace karovel::rmp {
namespace {

// A bordered picture moved onto the grid's pixels: every pixel whose centre lies inside the moved border
// shows the face's own colour, none blended with the collar around it, however far it moves.
TEST(OnGridRows, TheFaceIsResampledFromItsOwnPixelsAlone) {
  constexpr int W = 64, H = 48;
  const Rgb face{255, 255, 255};
  // Snaps of a quarter, a half and uneven fractions of a pixel, in both directions on each axis.
  for (const Snap snap : {Snap{0.25, 0}, Snap{-0.5, 0.5}, Snap{0.3, -0.45}}) {
    SCOPED_TRACE(std::to_string(snap.x) + "," + std::to_string(snap.y));
    MapEntry e = Entry(10.0, 50.0, 0.001, -0.001, W, H);
    e.border = {{6.5, 4}, {58, 9.25}, {54.75, 44}, {3, 40.5}};  // a turned face
    testing::RgbImage picture{W, H, std::vector<uint8_t>(size_t(W) * H * 3, 0)};
    std::vector<Span> spans;
    for (int y = 0; y < H; ++y) {
      // Only pixels inside the border are painted white; the rest stays black, so any blending
      // would darken a channel.
      FaceSpans(e.border, y, W, spans);
      for (const Span& s : spans)
        for (int x = s.first; x < s.last; ++x) std::copy(face.begin(), face.end(), picture.At(x, y));
    }
    const image::WorkingBitmap bitmap = Bitmap(picture);
    BitmapRowReader rows(bitmap);
    const std::unique_ptr<image::RowReader> moved = OnGridRows(rows, e, snap, 1);
    std::vector<uint8_t> out(size_t(moved->Width()) * size_t(moved->Height()) * 3);
    ASSERT_EQ(moved->ReadRows(out.data(), moved->Height()), moved->Height());
    // The moved entry's border gives the spans to check in the resampled rows.
    const MapEntry on = OnGridEntry(e, snap);
    for (int y = 0; y < moved->Height(); ++y) {
      FaceSpans(on.border, y, moved->Width(), spans);
      for (const Span& s : spans)
        for (int x = s.first; x < s.last; ++x) {
          const uint8_t* got = &out[(size_t(y) * size_t(moved->Width()) + size_t(x)) * 3];
          // Each inside pixel must be pure white: any share of the black collar would pull a
          // channel below 255.
          ASSERT_TRUE(std::equal(got, got + 3, face.begin())) << x << "," << y << ": " << int(got[0]);
        }
    }
  }
}

}  // namespace
}  // namespace karovel::rmp
