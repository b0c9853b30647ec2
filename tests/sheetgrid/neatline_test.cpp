#include "sheetgrid/neatline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/sheetgrid/test_sheet.h"

namespace karovel::sheetgrid {
namespace {

using karovel::testing::SheetStyle;

struct NeatlineCase {
  const char* name;
  SheetStyle style;
  bool degrees = false;
};

// Smaller than the finder's sheets: a face of some 7 x 5 crossings is plenty for its frame.
SheetStyle Style(void (*change)(SheetStyle&)) {
  SheetStyle s;
  s.width = 380, s.height = 320, s.spacing = 38;
  change(s);
  return s;
}

// The four corners of a printed neatline are found to a fraction of a pixel beside the crossings found
// from two clicks; a sheet whose frame is not printed, or runs off the picture, has no face.
TEST(FindNeatline, FindsThePrintedCornersOfEverySheetKind) {
  const NeatlineCase cases[] = {
      {"dark lines, turned, warped, JPEG",
       Style([](SheetStyle& s) { s.turn = 7, s.warp = 3, s.jpegQuality = 75, s.noise = 3; })},
      {"faded grid under contours, thin frame", Style([](SheetStyle& s) {
         s.ink = {170, 175, 180}, s.contours = true, s.turn = -2, s.warp = 2, s.noise = 4, s.jpegQuality = 85;
         s.neatlineWidth = 1.4;
       })},
      {"small crosses with labels, blurred", Style([](SheetStyle& s) {
         s.crossArm = 9, s.labelsOnCrossings = 6, s.turn = 3, s.warp = 2, s.noise = 3, s.blur = 1.2;
       })},
      {"a graticule, shrunk east-west, thick frame", Style([](SheetStyle& s) {
         s.aspect = 0.64, s.spacing = 60, s.turn = 1.5, s.warp = 2, s.neatlineWidth = 4;
       }),
       true},
      {"the face turned against the grid, a heavier frame beyond it", Style([](SheetStyle& s) {
         s.turn = 2, s.faceTurn = 1.8, s.warp = 2, s.noise = 3, s.jpegQuality = 85, s.outerFrame = 14;
       })},
      {"no frame printed", Style([](SheetStyle& s) { s.turn = 4, s.warp = 2, s.neatlineWidth = 0; })},
      {"corners off the picture", Style([](SheetStyle& s) {
         s.turn = 40, s.ink = {200, 120, 40};
       })},
  };
  for (const NeatlineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const karovel::testing::TestSheet sheet = DrawSheet(c.style);
    // A graticule's lines 1/12 degree apart about latitude 50.
    const double interval = c.degrees ? 1.0 / 12 : 1000, north0 = c.degrees ? 50 : 0;
    const auto clicked = [&](int i, int j) {
      const karovel::testing::SheetCrossing& t = *sheet.At(i, j);
      return GridPoint{std::floor(t.x) + 0.5, std::floor(t.y) + 0.5, i * interval, north0 + j * interval};
    };
    std::string error;
    const std::vector<GridPoint> crossings =
        FindGridCrossings(sheet.picture, {interval, c.degrees, {clicked(-1, 1), clicked(1, -1)}}, error);
    ASSERT_GT(crossings.size(), 10u) << error;
    const std::optional<Neatline> found = FindNeatline(sheet.picture, crossings, interval);
    bool printed = c.style.neatlineWidth > 0;
    for (const cv::Point2d& p : sheet.neatline)
      printed = printed && p.x > 0 && p.y > 0 && p.x < sheet.picture.cols && p.y < sheet.picture.rows;
    ASSERT_EQ(found.has_value(), printed);
    if (!found) continue;
    double largest = 0;
    for (size_t k = 0; k < 4; ++k) {
      const cv::Point2d miss = found->corners[k] - sheet.neatline[k];
      largest = std::max(largest, std::hypot(miss.x, miss.y));
    }
    EXPECT_LE(largest, 0.3);
    std::printf("%-60s largest corner error %.3f px, rms %.3f px\n", c.name, largest, found->rms);
  }
}

}  // namespace
}  // namespace karovel::sheetgrid
