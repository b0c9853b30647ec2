#pragma once
// The printed grid of a scanned map sheet: from two or more crossings the user placed, every other
// crossing of the grid's lines (full lines, lines broken by labels, or small crosses) measured to a
// fraction of a pixel, and given its coordinates from the lines' interval.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "base/progress.h"

namespace karovel::sheetgrid {

// A crossing: its continuous pixel position (0,0 is the top-left corner of the top-left pixel, so a
// pixel's centre is at x.5, y.5) and its coordinates in the grid's system.
struct GridPoint {
  double x = 0, y = 0;
  double east = 0, north = 0;
};

struct GridRequest {
  double interval = 0;   // between two printed lines, in the system's units
  bool degrees = false;  // a graticule: east is longitude, north latitude, interval in degrees
  std::vector<GridPoint> placed;
  // Where the search shows how far it is, climbing from progressFrom to progressTo percent, and
  // whether it is to stop (Cancelled is thrown between two crossings); nullptr: neither.
  Progress* progress = nullptr;
  int32_t progressFrom = 0, progressTo = 100;
};

// Every printed crossing found in the picture (8-bit grey or BGR), north to south and west to east in
// each row. Empty with error set when the placed points do not describe a grid; empty with error empty
// when no printed crossing was found.
std::vector<GridPoint> FindGridCrossings(const cv::Mat& picture, const GridRequest& request,
                                         std::string& error);

}  // namespace karovel::sheetgrid
