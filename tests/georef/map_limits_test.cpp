#include "georef/map_limits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace karovel::georef {
namespace {

// Points' positions along one axis, in pixels from the extent's edge: where each point's pixel lands and
// where its typed coordinate lies; and the largest residual the best shift of the origin leaves.
struct ShiftCase {
  const char* name;
  std::vector<double> landed, typed;
  double largest;
};

class GridShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(GridShift, LeavesTheSmallestLargestResidual) {
  const ShiftCase& c = GetParam();
  const double s = BestShift(c.landed, c.typed);
  EXPECT_GE(s, 0);
  EXPECT_LE(s, 1);
  double largest = 0;
  for (size_t k = 0; k < c.landed.size(); ++k)
    largest = std::fmax(largest, std::fabs(std::nearbyint(c.landed[k] + s) - (c.typed[k] + s)));
  EXPECT_NEAR(largest, c.largest, 1e-5) << "shift " << s;
}

INSTANTIATE_TEST_SUITE_P(
    Points, GridShift,
    ::testing::Values(
        // Every point half-way between two pixels: half a pixel of shift puts them all on pixels.
        ShiftCase{"AllHalfWay", {10.5, 200.5, 3000.5}, {10.5, 200.5, 3000.5}, 0},
        // Fractions spread evenly round the pixel: the widest gap is a quarter, so 3/8 remains.
        ShiftCase{"EvenlySpread", {1.0, 2.25, 3.5, 4.75}, {1.0, 2.25, 3.5, 4.75}, 0.375},
        ShiftCase{"Bunched", {7.1, 8.2, 9.3}, {7.1, 8.2, 9.3}, 0.1},
        // Bunched on both sides of a half: the cut between them must not be taken for the best.
        ShiftCase{"AcrossAHalf", {0.45, 5.55, 2.5}, {0.45, 5.55, 2.5}, 0.05},
        // The fit's own residuals (typed off landed) remain; the shift only centres them.
        ShiftCase{"FitResiduals", {5.0, 6.0, 7.0}, {5.3, 5.7, 7.0}, 0.3},
        ShiftCase{"FitResidualsOneSided", {5.0, 6.0, 7.0}, {5.4, 6.2, 7.0}, 0.2},
        ShiftCase{"NoPoints", {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karovel::georef
