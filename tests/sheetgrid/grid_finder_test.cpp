/*
 * Draws synthetic map sheets and checks that FindGridCrossings, seeded with two clicked crossings,
 * finds the rest. Each found point is turned back into grid indices from its coordinates and
 * compared with the sheet's true crossing. The checks cover recall, median and worst error, and a
 * second test covers progress reporting and cancellation through the request's Progress.
 */
#include "sheetgrid/grid_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "tests/sheetgrid/test_sheet.h"

namespace karovel::sheetgrid {
namespace {

using karovel::testing::DrawSheet;
using karovel::testing::SheetCrossing;
using karovel::testing::SheetStyle;

constexpr double Interval = 1000;

struct SheetCase {
  const char* name;
  SheetStyle style;
  bool degrees = false;
};

// Builds a style from the defaults by applying a captureless lambda, so each case lists only what
// it changes.
SheetStyle Style(void (*change)(SheetStyle&)) {
  SheetStyle s;
  change(s);
  return s;
}

// Where a user double-clicks a crossing: the centre of the pixel it falls in.
GridPoint Clicked(const SheetCrossing& c, double interval, double north0) {
  // East carries no offset (i * interval), while north is offset by north0; the pixel is the
  // centre of the pixel the crossing falls in, for example 57.9 becomes 57.5.
  return {std::floor(c.x) + 0.5, std::floor(c.y) + 0.5, c.i * interval, north0 + c.j * interval};
}

// Every printed crossing away from the face's edge is found from two clicks, to a fraction of a pixel,
// and nothing is reported where no crossing is printed.
TEST(FindGridCrossings, FindsThePrintedCrossingsOfEverySheetKind) {
  const SheetCase cases[] = {
      {"dark lines, turned, warped, JPEG",
       Style([](SheetStyle& s) { s.turn = 7, s.warp = 3, s.jpegQuality = 75, s.noise = 3; })},
      {"faded grey grid under dark contours", Style([](SheetStyle& s) {
         s.ink = {170, 175, 180}, s.contours = true, s.turn = -2, s.warp = 2, s.noise = 4, s.jpegQuality = 85;
       })},
      {"blue grid among blue streams", Style([](SheetStyle& s) {
         s.ink = {200, 120, 40}, s.streams = true, s.turn = 25, s.warp = 2.5, s.blur = 1.0;
       })},
      {"small crosses with labels on them", Style([](SheetStyle& s) {
         s.crossArm = 9, s.labelsOnCrossings = 6, s.turn = 3, s.warp = 2, s.noise = 3, s.jpegQuality = 80;
       })},
      {"lines broken by labels, a missing line", Style([](SheetStyle& s) {
         s.labelsOnCrossings = 4, s.labelsOnLines = 6, s.missingLine = true, s.turn = -4, s.warp = 3;
         s.ink = {40, 60, 200}, s.noise = 5;
       })},
      {"a graticule, shrunk east-west",
       Style([](SheetStyle& s) { s.aspect = 0.64, s.spacing = 80, s.turn = 1.5, s.warp = 2; }), true},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const karovel::testing::TestSheet sheet = DrawSheet(c.style);
    // For degrees the lines are 1/12 degree apart about latitude 50.
    const double interval = c.degrees ? 1.0 / 12 : Interval, north0 = c.degrees ? 50 : 5'000'000;
    GridRequest request{interval, c.degrees, {}};
    request.placed = {Clicked(*sheet.At(-1, 1), interval, north0),
                      Clicked(*sheet.At(1, -1), interval, north0)};
    std::string error;
    const std::vector<GridPoint> found = FindGridCrossings(sheet.picture, request, error);
    EXPECT_EQ(error, "");
    std::vector<double> errors;
    int wanted = 0, foundWanted = 0;
    for (const GridPoint& p : found) {
      // Rounding the coordinates back to indices identifies which true crossing a found point
      // claims to be.
      const int i = int(std::lround(p.east / interval)), j = int(std::lround((p.north - north0) / interval));
      const SheetCrossing* truth = sheet.At(i, j);
      // A point at an unprinted or nonexistent crossing fails the case at once.
      ASSERT_TRUE(truth && truth->printed) << "reported at " << i << "," << j << ", not printed";
      errors.push_back(std::hypot(p.x - truth->x, p.y - truth->y));
      foundWanted += !truth->nearEdge;
    }
    for (const SheetCrossing& t : sheet.crossings) wanted += t.printed && !t.nearEdge;
    ASSERT_FALSE(errors.empty());
    std::sort(errors.begin(), errors.end());
    // At least 95% of the required crossings must be found, with a median error of at most 0.25 px
    // and none above 1 px.
    EXPECT_GE(foundWanted, 0.95 * wanted) << foundWanted << " of " << wanted;
    EXPECT_LE(errors[errors.size() / 2], 0.25);
    EXPECT_LE(errors.back(), 1.0);
    std::printf("%-40s found %d of %d, median %.3f px, largest %.3f px\n", c.name, foundWanted, wanted,
                errors[errors.size() / 2], errors.back());
  }
}

// The search shows its progress climbing within the range asked and stops between two crossings once
// cancelled, not after the last.
TEST(FindGridCrossings, ClimbsAndStopsWhenCancelled) {
  SheetStyle style;
  style.width = 400, style.height = 360, style.spacing = 40;
  const karovel::testing::TestSheet sheet = DrawSheet(style);
  GridRequest request{
      Interval, false, {Clicked(*sheet.At(0, 0), Interval, 0), Clicked(*sheet.At(1, 1), Interval, 0)}};
  std::atomic<bool> cancel = false;
  std::vector<int32_t> shown;
  Progress progress;
  progress.cancel = &cancel;
  // The sink requests cancellation as soon as 40% is shown, and the search must throw Cancelled at
  // its next check between crossings.
  progress.show = [&](int32_t percent, bool) {
    shown.push_back(percent);
    cancel = percent >= 40;
  };
  request.progress = &progress;
  request.progressFrom = 10, request.progressTo = 60;
  std::string error;
  EXPECT_THROW(FindGridCrossings(sheet.picture, request, error), Cancelled);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_GE(shown.front(), request.progressFrom);
  // Stopping before the end means the last value shown stays below progressTo.
  EXPECT_LT(shown.back(), request.progressTo);
}

}  // namespace
}  // namespace karovel::sheetgrid
