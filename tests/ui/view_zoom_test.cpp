// The zoomed view's geometry and drawing, without a window: zoom steps, the view <-> picture mapping,
// the reduced copies and the zoomed render.
#include "ui/view_zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

#include "tests/support/image_writers.h"
#include "ui/view_render.h"

namespace karovel::ui {
namespace {

// Fill colour handed to RenderZoomed; the render test expects exactly this value wherever a view
// pixel maps outside the picture.
constexpr QRgb Background = 0xFFD4D0C8u;

// Allocates a bitmap of the test image's size and copies its bytes in one block, so the copy
// relies on the bitmap's pixels being packed three bytes a pixel like the test image's, as PixelAt
// also assumes.
image::WorkingBitmap BitmapOf(const testing::RgbImage& picture) {
  image::WorkingBitmap bitmap;
  // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
  // returning void.
  EXPECT_TRUE(image::AllocateBitmap(bitmap, picture.width, picture.height));
  std::memcpy(bitmap.pixels.get(), picture.pixels.data(), picture.pixels.size());
  return bitmap;
}

// Reads the three bytes at (x, y) as red, green, blue so the result compares directly with
// QImage::pixel; x and y must lie inside the bitmap.
QRgb PixelAt(const image::WorkingBitmap& bitmap, int64_t x, int64_t y) {
  const uint8_t* p = bitmap.Row(int32_t(y)) + size_t(x) * 3;
  return qRgb(p[0], p[1], p[2]);
}

// zoom, lowest -> one step in, one step out.
class ZoomStepTest : public ::testing::TestWithParam<std::tuple<double, double, double, double>> {};

TEST_P(ZoomStepTest, StepsGoByPowersOfTwoBetweenTheFitAndTheLargestZoom) {
  const auto [zoom, lowest, in, out] = GetParam();
  EXPECT_DOUBLE_EQ(ZoomInStep(zoom), in);
  EXPECT_DOUBLE_EQ(ZoomOutStep(zoom, lowest), out);
}

// Each case steps to the next power of two, but stepping out never goes below lowest. For example,
// 0.3 goes in to 0.5 and out to 0.25, while 0.125 goes out to 0.1. At MaxZoom, stepping in stays
// at MaxZoom, and a lowest of 1.5 keeps 1.5 from stepping out.
INSTANTIATE_TEST_SUITE_P(
    Zooms, ZoomStepTest,
    ::testing::Values(std::make_tuple(1.0, 0.1, 2.0, 0.5), std::make_tuple(2.0, 0.1, 4.0, 1.0),
                      std::make_tuple(MaxZoom, 0.1, MaxZoom, MaxZoom / 2),
                      std::make_tuple(0.125, 0.1, 0.25, 0.1), std::make_tuple(0.1, 0.1, 0.125, 0.1),
                      std::make_tuple(0.3, 0.1, 0.5, 0.25), std::make_tuple(1.5, 1.5, 2.0, 1.5)));

TEST(FitZoom, ShowsTheWholePictureAndStopsAtTheLargestZoom) {
  // The smaller ratio wins: 665 / 20000 = 0.03325 is below 558 / 15000 = 0.0372.
  EXPECT_DOUBLE_EQ(FitZoom(20000, 15000, 665, 558), 665.0 / 20000);
  // 500 / 1000 = 0.5 against 500 / 4000 = 0.125, so the height sets the fit.
  EXPECT_DOUBLE_EQ(FitZoom(1000, 4000, 500, 500), 0.125);
  // A 10 x 10 picture would fit at 55.8, but the fit is capped at MaxZoom. An empty picture falls
  // back to 1.
  EXPECT_DOUBLE_EQ(FitZoom(10, 10, 665, 558), MaxZoom);
  EXPECT_DOUBLE_EQ(FitZoom(0, 0, 665, 558), 1);
}

class MappingTest : public ::testing::TestWithParam<double> {};

TEST_P(MappingTest, APixelsCentreMapsBackToItAndAnchoredZoomKeepsThePointUnderTheAnchor) {
  const double zoom = GetParam();
  for (int64_t pixel : {int64_t(-7), int64_t(0), int64_t(1), int64_t(13), int64_t(19999)}) {
    // Below 1:1 a view pixel covers 1 / zoom picture pixels: the centre lands within one view pixel.
    EXPECT_LE(double(std::abs(PictureAt(ScaledCentre(pixel, zoom), zoom) - pixel)), zoom >= 1 ? 0 : 1 / zoom)
        << pixel;
    // Centring a pixel in a 665-wide view puts it under the view's middle column, the same picture
    // pixel its scaled centre maps to.
    EXPECT_EQ(PictureAt(CentredPosition(pixel, zoom, 665) + 665 / 2, zoom),
              PictureAt(ScaledCentre(pixel, zoom), zoom));
  }
  // The anchors are the view's first column, an inner one and its last column.
  for (const int anchor : {0, 100, 664}) {
    const int64_t position = 3000;
    // For example, position 3000 with anchor 100 at zoom 2 is picture point 3100 / 2 = 1550.
    const double picture = (position + anchor) / 2.0;  // the point under the anchor at zoom 2
    const int64_t moved = AnchoredPosition(position, anchor, 2, zoom);
    // After the zoom change, that point must lie under the anchor to within one view pixel, which
    // is 1 / zoom picture pixels.
    EXPECT_NEAR((moved + anchor) / zoom, picture, 1 / zoom) << anchor;
  }
}

// The zooms run from a 20000-wide picture's fit in a 665-wide view up to MaxZoom.
INSTANTIATE_TEST_SUITE_P(Zooms, MappingTest, ::testing::Values(665.0 / 20000, 0.25, 0.5, 1.0, 2.0, MaxZoom));

TEST(ScrollRanges, CoverTheScaledPictureAsAt1To1) {
  // 99 past the far edges, or half the scaled size of a picture well inside the view.
  const ScrollMaxima big = ScrollRanges(ScaledSize(20000, 0.5), ScaledSize(15000, 0.5), 665, 558);
  // 20000 at zoom 0.5 scales to 10000, so the maximum is 10000 - 665 + 99 = 9434.
  EXPECT_EQ(big.horizontal, 10000 - 665 + 99);
  EXPECT_EQ(big.vertical, 7500 - 558 + 99);
  // A tall picture at its fit is far narrower than the view.
  const double fit = FitZoom(1000, 4000, 665, 558);
  const ScrollMaxima fitted = ScrollRanges(ScaledSize(1000, fit), ScaledSize(4000, fit), 665, 558);
  // The fit here is 558 / 4000 = 0.1395, which scales the width to about 140, far below 665. The
  // range is then half the scaled size in both directions.
  EXPECT_EQ(fitted.horizontal, ScaledSize(1000, fit) / 2);
  EXPECT_EQ(fitted.vertical, ScaledSize(4000, fit) / 2);
}

// width, height, threads
class ReducedCopiesTest : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(ReducedCopiesTest, EachLevelIsTheRoundedMeanOfTwoByTwoPixelsOfTheOneAbove) {
  const auto [width, height, threads] = GetParam();
  const image::WorkingBitmap picture = BitmapOf(testing::PatternImage(width, height, 5));
  const ReducedCopies copies = MakeReducedCopies(picture, threads);
  // Even the 300 x 200 case must produce at least one level, or the loop below would check
  // nothing.
  ASSERT_FALSE(copies.levels.empty());
  const image::WorkingBitmap* above = &picture;
  for (const image::WorkingBitmap& level : copies.levels) {
    // Each level halves, rounding up: for example, 301 x 77 gives 151 x 39.
    ASSERT_EQ(level.width, (above->width + 1) / 2);
    ASSERT_EQ(level.height, (above->height + 1) / 2);
    for (int32_t y = 0; y < level.height; ++y)
      for (int32_t x = 0; x < level.width; ++x)
        for (int c = 0; c < 3; ++c) {
          // Clamping to the last row or column makes an odd edge reuse its own edge pixel for the
          // missing neighbour.
          int sum = 0;
          for (const int dy : {0, 1})
            for (const int dx : {0, 1})
              sum += above->Row(
                  std::min(2 * y + dy, above->height - 1))[std::min(2 * x + dx, above->width - 1) * 3 + c];
          // Adding 2 before dividing rounds halves up: for example, a sum of 6 gives 2.
          ASSERT_EQ(level.Row(y)[x * 3 + c], (sum + 2) / 4) << x << ", " << y;
        }
    // The next level is checked against this one, not against the full picture.
    above = &level;
  }
  // The chain must end with a level whose longer side is no more than SmallestReducedCopy.
  EXPECT_LE(std::max(above->width, above->height), SmallestReducedCopy);
}

// The cases cover odd sizes, a picture only 3 rows high and 1 to 3 threads.
INSTANTIATE_TEST_SUITE_P(Sizes, ReducedCopiesTest,
                         ::testing::Values(std::make_tuple(300, 200, 1), std::make_tuple(301, 77, 2),
                                           std::make_tuple(65, 400, 3), std::make_tuple(1000, 3, 2)));

// zoom, hPos, vPos over a 300 x 200 picture in a 120 x 90 view.
class ZoomedRenderTest : public ::testing::TestWithParam<std::tuple<double, int64_t, int64_t>> {};

TEST_P(ZoomedRenderTest, EveryViewPixelShowsItsPictureOrReducedPixelOrBackground) {
  const auto [zoom, hPos, vPos] = GetParam();
  const image::WorkingBitmap picture = BitmapOf(testing::PatternImage(300, 200, 9));
  const ReducedCopies copies = MakeReducedCopies(picture, 2);
  QImage view;
  RenderZoomed(picture, copies, hPos, vPos, zoom, 120, 90, Background, view);
  ASSERT_EQ(view.size(), QSize(120, 90));
  // The level chosen for this zoom picks the source: level 0 is the picture itself, and level n is
  // copies.levels[n - 1].
  const int level = ReducedLevel(zoom, int(copies.levels.size()));
  const image::WorkingBitmap& source = level == 0 ? picture : copies.levels[size_t(level - 1)];
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      const int64_t px = PictureAt(x + hPos, zoom), py = PictureAt(y + vPos, zoom);
      const bool inside = px >= 0 && py >= 0 && px < 300 && py < 200;
      // A picture pixel on level n is found by halving its coordinate n times, so px 250 on level
      // 2 reads source column 62. Anything outside the 300 x 200 picture must be Background.
      ASSERT_EQ(view.pixel(x, y), inside ? PixelAt(source, px >> level, py >> level) : Background)
          << "view (" << x << ", " << y << ")";
    }
}

// The positions include negative scrolls that leave background above and to the left, and scrolls
// past the right or bottom edge at 1.0 and 2.0.
INSTANTIATE_TEST_SUITE_P(Zooms, ZoomedRenderTest,
                         ::testing::Values(std::make_tuple(0.3, int64_t(0), int64_t(0)),
                                           std::make_tuple(0.25, int64_t(-100), int64_t(-100)),
                                           std::make_tuple(0.5, int64_t(40), int64_t(30)),
                                           std::make_tuple(1.0, int64_t(250), int64_t(150)),
                                           std::make_tuple(2.0, int64_t(500), int64_t(-20)),
                                           std::make_tuple(MaxZoom, int64_t(2300), int64_t(1550))));

TEST(ZoomedRender, CopiesOfAnotherPictureAreNotUsed) {
  const image::WorkingBitmap picture = BitmapOf(testing::PatternImage(300, 200, 9));
  const image::WorkingBitmap other = BitmapOf(testing::PatternImage(300, 200, 4));
  const ReducedCopies copies = MakeReducedCopies(other, 1);
  QImage view;
  // The copies were made from another picture, so at zoom 0.5 view row 10 must show this picture's
  // own pixels (2x, 20) rather than a reduced copy.
  RenderZoomed(picture, copies, 0, 0, 0.5, 120, 90, Background, view);
  for (int x = 0; x < 120; ++x) ASSERT_EQ(view.pixel(x, 10), PixelAt(picture, 2 * x, 20)) << x;
}

}  // namespace
}  // namespace karovel::ui
