#pragma once
// One printed crossing found near where the user pointed, to a fraction of a pixel: two grid lines
// crossing, or a corner of the neatline where two lines end in each other.
#include <opencv2/core.hpp>
#include <optional>

namespace karovel::sheetgrid {

// The crossing within reach px of near (a continuous pixel: 0,0 is the picture's corner, a pixel's
// centre is at x.5, y.5) in an 8-bit grey or colour picture, its lines running roughly along the
// picture's rows and columns; nothing when no two lines meet there.
std::optional<cv::Point2d> CrossingNear(const cv::Mat& picture, cv::Point2d near, int reach = 6);

}  // namespace karovel::sheetgrid
