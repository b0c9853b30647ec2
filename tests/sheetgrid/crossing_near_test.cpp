#include "sheetgrid/crossing_near.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace karovel::sheetgrid {
namespace {

// Dark lines of the given width through corner, drawn to a sixteenth of a pixel, the scan blurred:
// both ways from it (a grid crossing) or only right and down (a neatline's corner).
cv::Mat Drawn(cv::Point2d corner, bool crossing, int width) {
  cv::Mat picture(200, 200, CV_8UC3, cv::Scalar(235, 240, 245));
  // OpenCV's pixel centres are at integer positions, ours at .5.
  const auto at = [](double x, double y) {
    return cv::Point(int(std::lround((x - 0.5) * 16)), int(std::lround((y - 0.5) * 16)));
  };
  const double from = crossing ? -70 : 0;
  const cv::Scalar ink(40, 40, 40);
  cv::line(picture, at(corner.x + from, corner.y), at(corner.x + 70, corner.y), ink, width, cv::LINE_AA, 4);
  cv::line(picture, at(corner.x, corner.y + from), at(corner.x, corner.y + 70), ink, width, cv::LINE_AA, 4);
  cv::GaussianBlur(picture, picture, cv::Size(0, 0), 0.7);
  return picture;
}

// A crossing or a neatline's corner is found to a fraction of a pixel from a click a few pixels off;
// paper with no lines near gives nothing.
TEST(CrossingNear, FindsCrossingsAndCornersNearTheClick) {
  struct Case {
    const char* name;
    bool crossing;
    int width;
  };
  const cv::Point2d truth(90.31, 85.77);
  for (const Case& c :
       {Case{"thin crossing", true, 1}, Case{"crossing", true, 2}, Case{"neatline corner", false, 3}}) {
    SCOPED_TRACE(c.name);
    const cv::Mat picture = Drawn(truth, c.crossing, c.width);
    const std::optional<cv::Point2d> found = CrossingNear(picture, truth + cv::Point2d(3, -2.5));
    ASSERT_TRUE(found);
    EXPECT_LT(std::hypot(found->x - truth.x, found->y - truth.y), 0.3) << found->x << "," << found->y;
    EXPECT_FALSE(CrossingNear(picture, truth + cv::Point2d(-40, 40)));
  }
}

}  // namespace
}  // namespace karovel::sheetgrid
