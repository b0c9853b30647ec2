/*
 * Tests how far typed reference points lie from where a calibration puts them. EllipsoidDistance
 * is checked against geod figures, and the WorkedMap fixture is checked against residuals worked
 * out by hand, both as numbers and as the texts built from them: the tool lines, the panel text
 * and the point table. The Scan fixture makes real calibrations of a turned or north-up scan with
 * one misplaced point. ResidualsInUse is then expected to switch to the warp's fit only when the
 * scan is turned.
 */
#include "catalogue/residuals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "catalogue/calibration.h"
#include "catalogue/coordinate_format.h"

namespace karovel::catalogue {
namespace {

// Distances from PROJ's `geod -I +ellps=WGS84 -F %.6f` (an implementation independent of ours).
struct DistanceCase {
  double lat1, lon1, lat2, lon2, metres, tolerance;
};

class EllipsoidDistanceTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(EllipsoidDistanceTest, MatchesGeod) {
  const DistanceCase& c = GetParam();
  // Both orders are checked, so the distance must not depend on which point comes first.
  EXPECT_NEAR(EllipsoidDistance(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, c.tolerance);
  EXPECT_NEAR(EllipsoidDistance(c.lat2, c.lon2, c.lat1, c.lon1), c.metres, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Geod, EllipsoidDistanceTest,
    ::testing::Values(DistanceCase{50, 30, 50.005, 30.005, 661.658208, 1e-3},
                      DistanceCase{49, 30.01, 49.005, 30.005, 665.604838, 1e-3},
                      DistanceCase{-33.9, 18.4, 40.7, -74.0, 12547900.195717, 1e-3},
                      // Across the date line the short way round.
                      DistanceCase{10, 179.999, 10, -179.999, 219.278728, 1e-3},
                      DistanceCase{0, 0, 0, 0, 0, 0},
                      // Nearly antipodal: Vincenty does not converge; the great circle is close.
                      DistanceCase{0, 0, 0.5, 179.7, 19944127.420750, 0.005 * 19944127.42}));

TEST(EllipsoidDistance, LatitudesBeyondThePolesHaveNoDistance) {
  // A NaN coordinate gives NaN, just as a latitude beyond 90 does.
  EXPECT_TRUE(std::isnan(EllipsoidDistance(99, 0, 50, 0)));
  EXPECT_TRUE(std::isnan(EllipsoidDistance(50, 0, 50, std::nan(""))));
}

// Four points of a slightly rotated map; the per-axis fit gives 0.001 / -0.001 with the centre of pixel
// (0, 0) at 30.005 E, 50.005 N, so every point is off by 5 pixels on each axis (worked out by hand).
struct WorkedMap : ::testing::Test {
  void SetUp() override {
    // Fields run pixel x, pixel y, latitude, longitude, active.
    points[0] = {0, 0, 50.0, 30.0, true};
    points[1] = {1000, 0, 50.01, 31.0, true};
    points[2] = {0, 1000, 49.0, 30.01, true};
    points[3] = {1000, 1000, 49.01, 31.01, true};
    // Inactive with absurd coordinates: any use of this point would spoil every figure below.
    points[4] = {7, 7, 1e300, -1e300, false};
    // The origin is the corner of pixel (0, 0), half a step before its centre. So 30.005 - 0.0005
    // = 30.0045 E and 50.005 + 0.0005 = 50.0055 N.
    entry = {30.005 - 0.001 / 2, 50.005 + 0.001 / 2, 0.001, -0.001, 1001, 1001, true};
  }
  MapEntry entry;
  std::array<ReferencePoint, MaxReferencePoints> points{};
};

TEST_F(WorkedMap, ResidualsOfEachActivePoint) {
  const MapResiduals r = ComputeResiduals(entry, points);
  ASSERT_EQ(r.points.size(), 4u);
  const double expected[4][3] = {
      {5, -5, 661.658208}, {5, 5, 661.638470}, {-5, -5, 665.604838}, {-5, 5, 665.585113}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.points[size_t(k)].point, k);
    EXPECT_NEAR(r.points[size_t(k)].dx, expected[k][0], 1e-9);
    EXPECT_NEAR(r.points[size_t(k)].dy, expected[k][1], 1e-9);
    EXPECT_NEAR(r.points[size_t(k)].metres, expected[k][2], 1e-3);
  }
  // Each point lies sqrt(5² + 5²) away, so the mean of the squares is 50.
  EXPECT_NEAR(r.rmsPixels, std::sqrt(50.0), 1e-9);
  const double m2 = (661.658208 * 661.658208 + 661.638470 * 661.638470 + 665.604838 * 665.604838 +
                     665.585113 * 665.585113) /
                    4;
  EXPECT_NEAR(r.rmsMetres, std::sqrt(m2), 1e-3);
}

TEST_F(WorkedMap, ToolLines) {
  // Tab-separated lines, one per active point with its 1-based number, then an rms line holding
  // the pixel and metre figures.
  EXPECT_EQ(ResidualLines("valley", ComputeResiduals(entry, points)),
            "valley\t1\t5.00\t-5.00\t661.66\n"
            "valley\t2\t5.00\t5.00\t661.64\n"
            "valley\t3\t-5.00\t-5.00\t665.60\n"
            "valley\t4\t-5.00\t5.00\t665.59\n"
            "valley\trms\t7.07\t663.62\n");
}

TEST_F(WorkedMap, PanelTextAdvisesWarpingAboveTwoPixels) {
  const MapResiduals r = ComputeResiduals(entry, points);
  // The index is 0-based: point 1 here is "2" in the tool lines. It prints sqrt(50) and 661.638 m
  // to one decimal with the given separator, and the advice appears because the RMS of 7.1 is
  // above the threshold.
  EXPECT_EQ(ResidualPanelText(r, 1, ','), "Residual 7,1 px, 661,6 m\nRMS 7,1 px: the map needs warping");
  EXPECT_EQ(ResidualPanelText(r, 4, '.'), "");  // inactive point
}

TEST_F(WorkedMap, SmallResidualsNeedNoWarping) {
  points[0] = {0, 0, 50.005, 30.005, true};
  points[1] = {1000, 0, 50.005, 31.005, true};
  points[2] = {0, 1000, 49.005, 30.005, true};
  // Only dy = 1 is non-zero: one row of 0.001 degrees of latitude is about 111.2 m, and the RMS is
  // sqrt(1 / 4) = 0.5.
  points[3] = {1000, 1001, 49.005, 31.005, true};  // one row off
  const MapResiduals r = ComputeResiduals(entry, points);
  EXPECT_EQ(ResidualPanelText(r, 3, '.'), "Residual 1.0 px, 111.2 m\nRMS 0.5 px");
  EXPECT_EQ(ResidualPanelText(r, 0, '.'), "Residual 0.0 px, 0.0 m\nRMS 0.5 px");
  EXPECT_EQ(ResidualPanelText(r, 0, '.').find("needs warping"), std::string::npos);
}

TEST_F(WorkedMap, TableListsEveryPointAndMarksTheWorst) {
  points[0] = {0, 0, 50.005, 30.005, true};
  points[1] = {1000, 0, 50.005, 31.005, true};
  points[2] = {0, 1000, 49.005, 30.005, true};
  points[3] = {1000, 1003, 49.005, 31.005, true};  // three rows off: the worst
  points[4] = {7, 8, -1, -2, false};
  // Every reference slot gets a row, the inactive ones too.
  const PointTable table = MakePointTable(entry, points, 0, ',');
  EXPECT_EQ(PointTableHeadings().size(), table.rows[0].cells.size());
  for (int k = 0; k < MaxReferencePoints; ++k) {
    const auto& cells = table.rows[size_t(k)].cells;
    EXPECT_EQ(cells[PointNumber], std::to_string(k + 1));
    EXPECT_EQ(cells[PointLatitude], FormatCursorLatitude(points[size_t(k)].latitude, 0, ','));
    EXPECT_EQ(cells[PointLongitude], FormatCursorLongitude(points[size_t(k)].longitude, 0, ','));
    EXPECT_EQ(table.rows[size_t(k)].worst, k == 3) << k;
  }
  EXPECT_EQ(table.rows[3].cells[PointY], "1003");
  EXPECT_EQ(table.rows[3].cells[PointDy], "3,0");
  EXPECT_EQ(table.rows[4].cells[PointActive], "no");
  EXPECT_EQ(table.rows[4].cells[PointDx], "");  // inactive: no residual
  EXPECT_EQ(table.summary.rfind("RMS ", 0), 0u) << table.summary;
  // The summary names the worst point by its 1-based number, so index 3 shows as 4.
  EXPECT_NE(table.summary.find("worst point 4"), std::string::npos) << table.summary;
  entry.calibrated = false;
  // Without a calibration the residual cells stay empty even for active points.
  EXPECT_EQ(MakePointTable(entry, points, 0, ',').rows[3].cells[PointDy], "");
}

// A 9000 x 7000 scan, 2 m a pixel, its top-left corner at 8 E, 47.5 N, turned by `degrees`; five grid
// crossings typed to eight decimals, one of them placed `off` pixels away, then calibrated per axis.
struct Scan {
  MapCatalogue catalogue;
  Scan(double degrees, int moved, int offX, int offY) {
    // Metres per degree of longitude at 47.5 N. The latitude step of 111132 m a degree is used
    // below.
    const double theta = degrees * M_PI / 180, perLon = 111320 * std::cos(47.5 * M_PI / 180);
    const int pixels[5][2] = {{612, 480}, {8450, 390}, {8720, 6610}, {350, 6480}, {4300, 3900}};
    // Rounds to eight decimals, as a person would type them.
    auto typed = [](double v) { return std::round(v * 1e8) / 1e8; };
    catalogue.mapCount = 1;
    for (int k = 0; k < 5; ++k) {
      // Each crossing is taken at the centre of its pixel.
      const double x = pixels[k][0] + 0.5, y = pixels[k][1] + 0.5;
      const double east = 2 * (x * std::cos(theta) + y * std::sin(theta));
      // Pixel y grows downwards, hence north falls as y grows. Both axes are 2 m a pixel.
      const double north = 2 * (x * std::sin(theta) - y * std::cos(theta));
      // Only the moved point's pixel shifts; its typed coordinates stay at the true place.
      catalogue.points[0][size_t(k)] = {pixels[k][0] + (k == moved ? offX : 0),
                                        pixels[k][1] + (k == moved ? offY : 0), typed(47.5 + north / 111132),
                                        typed(8 + east / perLon), true};
    }
    RecordingMessageSink messages;
    Calibrate(catalogue, 0, messages);
  }
  // The residuals the program reports, from the warp's fit when the scan is turned.
  MapResiduals InUse() const { return ResidualsInUse(catalogue.entries[0], catalogue.points[0]); }
};

class TurnedScanTest : public ::testing::TestWithParam<int> {};
// Each of the five points is the misplaced one in turn.
INSTANTIATE_TEST_SUITE_P(MovedPoint, TurnedScanTest, ::testing::Range(0, 5));

TEST_P(TurnedScanTest, APointMovedTenPixelsIsTheWorstOfTheWarpsFit) {
  // The offset (6, -8) is 10 pixels long. The fit spreads part of it over the other points, hence
  // an RMS below 10.
  const Scan scan(2, GetParam(), 6, -8);
  const MapResiduals r = scan.InUse();
  EXPECT_TRUE(r.turned);
  EXPECT_EQ(WorstPoint(r)->point, GetParam());
  EXPECT_LT(r.rmsPixels, 10);
  const PointTable table = MakePointTable(scan.catalogue.entries[0], scan.catalogue.points[0], 0, '.');
  EXPECT_TRUE(table.rows[size_t(GetParam())].worst);
}

// Three points: the warp's fit passes through them all and names none of them.
TEST(TurnedScan, ThreePointsNameNoWorstPoint) {
  Scan scan(2, 1, 6, -8);
  // Leaves points 0 to 2. Three points fix the warp's six coefficients exactly, so every residual
  // is zero.
  for (const int k : {3, 4}) scan.catalogue.points[0][size_t(k)].active = false;
  const MapResiduals r = scan.InUse();
  ASSERT_TRUE(r.turned);
  EXPECT_EQ(WorstPoint(r), nullptr);
  EXPECT_FALSE(ResidualPanelText(r, 1, '.').empty());
  const PointTable table = MakePointTable(scan.catalogue.entries[0], scan.catalogue.points[0], 0, '.');
  for (const PointTableRow& row : table.rows) EXPECT_FALSE(row.worst);
}

// North up, a misplaced point (even 20 pixels off) leaves the per-axis residuals as they were.
TEST(NorthUpScan, KeepsThePerAxisResiduals) {
  for (int moved = 0; moved < 5; ++moved) {
    // Moved 20 pixels east: the per-axis RMS exceeds the warping threshold, yet the scan is not
    // turned.
    const Scan scan(0, moved, 20, 0);
    const MapResiduals perAxis = ComputeResiduals(scan.catalogue.entries[0], scan.catalogue.points[0]);
    const MapResiduals r = scan.InUse();
    ASSERT_GT(perAxis.rmsPixels, WarpAdvisedRmsPixels);
    EXPECT_FALSE(r.turned);
    // Exact equality: with no turn, ResidualsInUse must return the per-axis figures themselves.
    EXPECT_EQ(r.rmsPixels, perAxis.rmsPixels);
    EXPECT_EQ(WorstPoint(r)->point, moved);
  }
}

TEST_F(WorkedMap, NothingForAnUncalibratedMap) {
  entry.calibrated = false;
  const MapResiduals r = ComputeResiduals(entry, points);
  // An uncalibrated map yields no residuals, and the texts built from it are empty.
  EXPECT_TRUE(r.points.empty());
  EXPECT_EQ(ResidualLines("valley", r), "");
  EXPECT_EQ(ResidualPanelText(r, 0, '.'), "");
}

}  // namespace
}  // namespace karovel::catalogue
