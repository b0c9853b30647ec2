#pragma once
// One grid crossing measured where it is expected: the two printed lines through it located across
// many short profiles, each fitted as a straight line, and the crossing taken only where both lines are
// really printed up to it.
#include <array>
#include <opencv2/core.hpp>
#include <optional>

namespace karovel::sheetgrid {

// Where a crossing is looked for: its expected continuous pixel, the unit pixel steps along its
// east-west line (east) and its north-south line (south), and how far the sampled patch reaches.
struct Frame {
  cv::Point2d centre, east, south;
  int arm = 0;
};

struct Settings {
  int reach = 40;            // pixels along each line, from the crossing, that are looked at
  int search = 8;            // pixels across each line within which it is looked for
  int half = 3;              // half a line's width, and a pixel more
  double minContrast = 10;   // ink above the paper that counts as printed
  double maxContrast = 1e9;  // ink far darker than the grid's: something printed over it
  double sideShare = 0.5;    // of each arm's profiles, the share that must show the line
  int innerBlanks = 1;       // of the four profiles next to the crossing, how many may show no ink
  int patchArm() const { return std::max(reach, search + half + 2) + 1; }
};

struct Measured {
  cv::Point2d at;                  // continuous pixel
  double contrast = 0, width = 0;  // median over the lines' profiles
  std::array<double, 4> reach{};   // how far each of the four arms shows the line unbroken
};

// The crossing near frame.centre in the ink channel (float, ink bright), or nothing when either line
// is not printed there.
std::optional<Measured> MeasureCrossing(const cv::Mat& ink, const Frame& frame, const Settings& settings);

}  // namespace karovel::sheetgrid
