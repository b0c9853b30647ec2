/*
 * Tests Calibrate, which fits a map's linear pixel-to-degree model from its active reference
 * points. It writes lonPerPixel, latPerPixel and the origin into the map's entry and sets the
 * map's R cell to "Y" on success or "N" on failure. The fixture names three maps in grid rows 1 to
 * 3; map index k lives in row k+1. Each failure sends exactly one message to the recording sink.
 * Most failures keep the previous four values, but equal latitudes store the new fit while still
 * failing. CheckPoint and PointProblemMessage are tested as well.
 */
#include "catalogue/calibration.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <string>

namespace karovel::catalogue {
namespace {

using Message = RecordingMessageSink::Message;

// Three maps in the grid rows; calibration needs no images.
struct CalibrationFixture : ::testing::Test {
  void SetUp() override {
    catalogue.mapCount = 3;
    for (int row = 1; row <= 3; ++row) {
      // Rows are 1-based here, so map k sits in row k+1, as R reads.
      catalogue.grid1.SetCell(row, ColName, "map" + std::to_string(row));
      catalogue.grid1.SetCell(row, ColR, "N");
    }
  }
  ReferencePoint& Point(int map, int k) { return catalogue.points[size_t(map)][size_t(k)]; }
  void SetPoint(int map, int k, int x, int y, double lat, double lon, bool active = true) {
    // Field order is x, y, lat, lon, active.
    Point(map, k) = ReferencePoint{x, y, lat, lon, active};
  }
  const MapEntry& Entry(int map) const { return catalogue.entries[size_t(map)]; }
  const std::string& R(int map) const { return catalogue.grid1.Cell(map + 1, ColR); }
  // The standard two-point fit of the examples: 0.001 / -0.001 from 30 E, 50 N.
  void SetStandardPoints(int map) {
    // lonPerPixel = (31 - 30) / 1000 = 0.001, and latPerPixel = (49.5 - 50) / 500 = -0.001.
    SetPoint(map, 0, 0, 0, 50.0, 30.0);
    SetPoint(map, 1, 1000, 500, 49.5, 31.0);
  }
  // A refused calibration leaves the map's values as they were.
  void ExpectFitKept(int map, const MapEntry& before) const {
    EXPECT_EQ(Entry(map).lonPerPixel, before.lonPerPixel);
    EXPECT_EQ(Entry(map).latPerPixel, before.latPerPixel);
    EXPECT_EQ(Entry(map).originLon, before.originLon);
    EXPECT_EQ(Entry(map).originLat, before.originLat);
  }

  MapCatalogue catalogue;
  RecordingMessageSink messages;
};

TEST_F(CalibrationFixture, TwoPointsGiveTheLineThroughBoth) {
  SetStandardPoints(1);
  Calibrate(catalogue, 1, messages);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_DOUBLE_EQ(Entry(1).lonPerPixel, 0.001);
  EXPECT_DOUBLE_EQ(Entry(1).latPerPixel, -0.001);
  // The points stand for their pixels' centres, half a pixel from the corner the origin is.
  EXPECT_DOUBLE_EQ(Entry(1).originLon, 30.0 - 0.001 / 2);
  // Latitude falls downwards, so the corner half a pixel above the centre is 0.0005 farther north.
  EXPECT_DOUBLE_EQ(Entry(1).originLat, 50.0 + 0.001 / 2);
  EXPECT_TRUE(Entry(1).calibrated);
  EXPECT_EQ(R(1), "Y");
  // Other maps are not touched.
  EXPECT_EQ(R(0), "N");
  // Map 0 was never calibrated, so its value stays 0.
  EXPECT_EQ(Entry(0).lonPerPixel, 0);
}

TEST_F(CalibrationFixture, InactivePointsAreIgnoredWhateverTheyHold) {
  SetStandardPoints(0);
  Calibrate(catalogue, 0, messages);
  const MapEntry reference = Entry(0);
  SetStandardPoints(2);
  // These extreme inactive values would wreck the fit or trip the range check if they were
  // counted.
  SetPoint(2, 2, 7, 7, 1e300, -1e300, false);
  SetPoint(2, 3, INT_MAX, INT_MIN, 0.0, 0.0, false);
  SetPoint(2, 4, 500, 500, 10.0, 10.0, false);
  Calibrate(catalogue, 2, messages);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(Entry(2).lonPerPixel, reference.lonPerPixel);
  EXPECT_EQ(Entry(2).latPerPixel, reference.latPerPixel);
  EXPECT_EQ(Entry(2).originLon, reference.originLon);
  EXPECT_EQ(Entry(2).originLat, reference.originLat);
  EXPECT_EQ(R(2), "Y");
}

// Double sums over the points in their order, then the least-squares formulas, give these bits on every
// machine; the exact line through rational arithmetic agrees to within 1e-14 of each value.
TEST_F(CalibrationFixture, FiveAwkwardPointsGiveFixedBits) {
  // INT_MAX and 123456789 sit far from the other points to stress the double sums. Exact EXPECT_EQ
  // compares every bit, so changing the summation order or the formulas breaks this test.
  const int xs[5] = {17, 2093, 1501, 40, INT_MAX};
  const int ys[5] = {-3, 1777, 4099, 2600, 123456789};
  const double lats[5] = {47.123456789, 46.98765, 46.5, 46.7071, -12.25};
  const double lons[5] = {8.5, 8.987654321, 8.7, 8.01, -160.25};
  for (int k = 0; k < 5; ++k) SetPoint(0, k, xs[k], ys[k], lats[k], lons[k]);
  Calibrate(catalogue, 0, messages);
  EXPECT_EQ(Entry(0).lonPerPixel, -0x1.51995610badcfp-24);  // -7.860338536627617e-08
  EXPECT_EQ(Entry(0).originLon, 0x1.1195620edb5d5p+3);      // 8.549485234277123
  EXPECT_EQ(Entry(0).latPerPixel, -0x1.00ebc82d4711fp-21);  // -4.785526976111695e-07
  EXPECT_EQ(Entry(0).originLat, 0x1.76a50110575b2p+5);      // 46.830568435350315
  EXPECT_EQ(R(0), "Y");
}

// A scan whose top-left corner lies at 8 E, 47 N, 2e-5 degrees a pixel; points on four of its pixels,
// typed to eight decimals as where the pixel's centre (or, from an OziExplorer file, its corner) lies.
class KnownPixelsTest : public CalibrationFixture, public ::testing::WithParamInterface<PixelAnchor> {};
INSTANTIATE_TEST_SUITE_P(Anchors, KnownPixelsTest,
                         ::testing::Values(PixelAnchor::Centre, PixelAnchor::Corner));

TEST_P(KnownPixelsTest, GiveTheTrueOriginWithinATenthOfAPixel) {
  // Centre-anchored points lie half a pixel inside their pixel; corner-anchored ones lie on its
  // top-left corner.
  const double scale = 2e-5, offset = GetParam() == PixelAnchor::Centre ? 0.5 : 0.0;
  const int pixels[4][2] = {{312, 250}, {8790, 402}, {655, 6811}, {8420, 6640}};
  // Rounding to eight decimals moves a value by at most 5e-9 degrees, which is 2.5e-4 pixel at
  // 2e-5 degrees a pixel.
  auto typed = [](double v) { return std::round(v * 1e8) / 1e8; };
  for (int k = 0; k < 4; ++k) {
    const auto [x, y] = pixels[k];
    SetPoint(0, k, x, y, typed(47 - (y + offset) * scale), typed(8 + (x + offset) * scale));
    Point(0, k).atCorner = GetParam() == PixelAnchor::Corner;
  }
  Calibrate(catalogue, 0, messages);
  ASSERT_TRUE(Entry(0).calibrated);
  // Dividing the origin error by scale gives it in pixels.
  EXPECT_LT(std::fabs(Entry(0).originLon - 8) / scale, 0.1);
  EXPECT_LT(std::fabs(Entry(0).originLat - 47) / scale, 0.1);
}

class TooFewPointsTest : public CalibrationFixture, public ::testing::WithParamInterface<bool> {};
// Runs with and without a previous successful calibration.
INSTANTIATE_TEST_SUITE_P(CalibratedBefore, TooFewPointsTest, ::testing::Bool());

TEST_P(TooFewPointsTest, OneActivePointFailsAndKeepsTheValues) {
  if (GetParam()) {
    SetStandardPoints(1);
    Calibrate(catalogue, 1, messages);
    ASSERT_EQ(R(1), "Y");
  }
  const MapEntry before = Entry(1);
  // Leaves only point 0 active; the point added at index 4 is inactive.
  Point(1, 1).active = false;
  SetPoint(1, 4, 10, 10, 1.0, 1.0, false);
  Calibrate(catalogue, 1, messages);
  ASSERT_EQ(messages.messages.size(), 1u);
  // The message is compared whole: its text and the "Error" second field.
  EXPECT_EQ(messages.messages[0], (Message{"There must be at least 2 Reference Points", "Error"}));
  EXPECT_FALSE(Entry(1).calibrated);
  EXPECT_EQ(R(1), "N");
  ExpectFitKept(1, before);
}

TEST_F(CalibrationFixture, NoActivePointFailsTheSameWay) {
  Calibrate(catalogue, 0, messages);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, "There must be at least 2 Reference Points");
  EXPECT_EQ(R(0), "N");
}

TEST_F(CalibrationFixture, EqualLatitudesStoreTheFitButFail) {
  SetPoint(0, 0, 0, 0, 50.0, 30.0);
  SetPoint(0, 1, 1000, 500, 50.0, 31.0);
  Calibrate(catalogue, 0, messages);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], (Message{"Calibration error, XScale or YScale =0", "Error"}));
  EXPECT_FALSE(Entry(0).calibrated);
  EXPECT_EQ(R(0), "N");
  // A zero latitude slope is stored even though the map is refused.
  EXPECT_EQ(Entry(0).latPerPixel, 0.0);
  EXPECT_DOUBLE_EQ(Entry(0).lonPerPixel, 0.001);
  EXPECT_DOUBLE_EQ(Entry(0).originLon, 30.0 - 0.001 / 2);
  // With a zero slope, the half-pixel shift adds nothing, so the origin is exactly 50.
  EXPECT_EQ(Entry(0).originLat, 50.0);
}

TEST_F(CalibrationFixture, RecalibrationReplacesAllFourValues) {
  SetStandardPoints(0);
  Calibrate(catalogue, 0, messages);
  const MapEntry before = Entry(0);
  SetPoint(0, 1, 2000, 250, 49.0, 32.5);
  SetPoint(0, 2, 500, 1000, 48.0, 30.5);
  Calibrate(catalogue, 0, messages);
  EXPECT_TRUE(messages.messages.empty());

  // A fresh catalogue with the same points shows the result depends only on the points, not on the
  // earlier fit.
  MapCatalogue fresh;
  fresh.mapCount = 1;
  fresh.points[0] = catalogue.points[0];
  Calibrate(fresh, 0, messages);
  EXPECT_EQ(Entry(0).lonPerPixel, fresh.entries[0].lonPerPixel);
  EXPECT_EQ(Entry(0).latPerPixel, fresh.entries[0].latPerPixel);
  EXPECT_EQ(Entry(0).originLon, fresh.entries[0].originLon);
  EXPECT_EQ(Entry(0).originLat, fresh.entries[0].originLat);
  EXPECT_NE(Entry(0).lonPerPixel, before.lonPerPixel);
  EXPECT_NE(Entry(0).latPerPixel, before.latPerPixel);
  EXPECT_NE(Entry(0).originLon, before.originLon);
  EXPECT_NE(Entry(0).originLat, before.originLat);
  EXPECT_EQ(R(0), "Y");
}

struct DegenerateCase {
  const char* name;
  // The first point is fixed at (100, 200).
  int x1, y1;  // second point; the first is (100, 200)
};

class ZeroDenominatorTest : public CalibrationFixture,
                            public ::testing::WithParamInterface<DegenerateCase> {};
INSTANTIATE_TEST_SUITE_P(Cases, ZeroDenominatorTest,
                         ::testing::Values(DegenerateCase{"SameColumn", 100, 900},
                                           DegenerateCase{"SameRow", 700, 200},
                                           DegenerateCase{"SamePixel", 100, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ZeroDenominatorTest, FailsCleanlyAndKeepsThePreviousFit) {
  SetStandardPoints(2);
  Calibrate(catalogue, 2, messages);
  ASSERT_EQ(R(2), "Y");
  const MapEntry before = Entry(2);
  SetPoint(2, 0, 100, 200, 50.0, 30.0);
  // SameColumn gives all x equal, SameRow all y equal, and SamePixel both; each makes a
  // least-squares denominator zero.
  SetPoint(2, 1, GetParam().x1, GetParam().y1, 49.0, 31.0);
  SetPoint(2, 2, GetParam().x1, GetParam().y1, 49.0, 31.0);  // more points on the same line
  Calibrate(catalogue, 2, messages);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0],
            (Message{"Calibration error, reference points must differ in X and in Y", "Error"}));
  EXPECT_FALSE(Entry(2).calibrated);
  EXPECT_EQ(R(2), "N");
  ExpectFitKept(2, before);
}

struct PointCase {
  const char* name;
  ReferencePoint point;
  PointProblem problem;
};

class PointProblemTest : public CalibrationFixture, public ::testing::WithParamInterface<PointCase> {};
INSTANTIATE_TEST_SUITE_P(
    Cases, PointProblemTest,
    ::testing::Values(
        PointCase{"Corners", {9, 9, -90.0, 180.0, true}, PointProblem::None},
        PointCase{"OtherCorners", {9, 9, 90.0, -180.0, true}, PointProblem::None},
        PointCase{"LatitudeOver90", {9, 9, 90.000001, 8.0, true}, PointProblem::LatitudeOutOfRange},
        PointCase{"LatitudeBelow90", {9, 9, -91.0, 8.0, true}, PointProblem::LatitudeOutOfRange},
        PointCase{"LatitudeNaN", {9, 9, std::nan(""), 8.0, true}, PointProblem::LatitudeOutOfRange},
        PointCase{"Longitude800", {9, 9, 47.0, 800.4, true}, PointProblem::LongitudeOutOfRange},
        PointCase{"LongitudeBelow180", {9, 9, 47.0, -180.5, true}, PointProblem::LongitudeOutOfRange},
        PointCase{"LatitudeSixty", {9, 9, 47.0, 8.0, true, true, false}, PointProblem::LatitudeSixty},
        PointCase{"LongitudeSixty", {9, 9, 47.0, 8.0, true, false, true}, PointProblem::LongitudeSixty},
        // The range comes first.
        PointCase{"RangeAndSixty", {9, 9, 47.0, 190.0, true, true, true}, PointProblem::LongitudeOutOfRange}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(PointProblemTest, AnActivePointWithAProblemRefusesTheMapAndKeepsItsValues) {
  SetStandardPoints(1);
  Calibrate(catalogue, 1, messages);
  ASSERT_EQ(R(1), "Y");
  const MapEntry before = Entry(1);
  // Point 3 is replaced with the case's point, which is active.
  Point(1, 3) = GetParam().point;
  EXPECT_EQ(CheckPoint(GetParam().point), GetParam().problem);
  Calibrate(catalogue, 1, messages);
  if (GetParam().problem == PointProblem::None) {
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(R(1), "Y");
    return;
  }
  ASSERT_EQ(messages.messages.size(), 1u);
  // Map index 1 is named "map2" in row 2.
  EXPECT_EQ(messages.messages[0], (Message{PointProblemMessage("map2", 3, GetParam().problem), "Error"}));
  EXPECT_FALSE(Entry(1).calibrated);
  EXPECT_EQ(R(1), "N");
  ExpectFitKept(1, before);

  // The same point switched off no longer counts.
  messages.messages.clear();
  Point(1, 3).active = false;
  Calibrate(catalogue, 1, messages);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(R(1), "Y");
}

TEST(PointProblemMessage, NamesTheMapThePointAndTellsTheFaultsApart) {
  std::set<std::string> texts;
  for (const PointProblem problem : {PointProblem::LatitudeOutOfRange, PointProblem::LongitudeOutOfRange,
                                     PointProblem::LatitudeSixty, PointProblem::LongitudeSixty}) {
    const std::string text = PointProblemMessage("Alps", 1, problem);
    // The map name appears in quotes, and point index 1 is shown as "point 2", counting from 1.
    EXPECT_NE(text.find("\"Alps\""), std::string::npos) << text;
    EXPECT_NE(text.find("point 2"), std::string::npos) << text;
    texts.insert(text);
  }
  // Each of the four problems has its own text.
  EXPECT_EQ(texts.size(), 4u);
  // No problem gives an empty message.
  EXPECT_EQ(PointProblemMessage("Alps", 0, PointProblem::None), "");
}

TEST_F(CalibrationFixture, AnIndexWithoutAMapDoesNothing) {
  // Points are set for every slot, though mapCount is 3.
  for (int map = 0; map < MaxMaps; ++map) SetStandardPoints(map);
  // -1 lies below the first map, and indexes 3 and above lie beyond mapCount.
  for (int index : {-1, 3, 20, 21, 1000}) Calibrate(catalogue, index, messages);
  EXPECT_TRUE(messages.messages.empty());
  // No valid index was calibrated, so even maps 0 to 2 stay uncalibrated.
  for (int map = 0; map < MaxMaps; ++map) EXPECT_FALSE(Entry(map).calibrated) << map;
  // Row 4 has no map, so its R cell stays empty.
  EXPECT_EQ(catalogue.grid1.Cell(4, ColR), "");
}

}  // namespace
}  // namespace karovel::catalogue
