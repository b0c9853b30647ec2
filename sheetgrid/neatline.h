#pragma once
// The neatline of a scanned sheet: the frame printed around its map face, looked for beyond the
// outermost grid crossings found, each side's centre line fitted across many short profiles and the
// four corners where the sides meet, each from the two sides measured again next to it.
#include <array>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "sheetgrid/grid_finder.h"

namespace karovel::sheetgrid {

struct Neatline {
  // Where the frame's centre lines meet, continuous pixels: north-west, north-east, south-east,
  // south-west.
  std::array<cv::Point2d, 4> corners;
  double rms = 0;  // px: the frame's measured centre from the sides fitted at the corners
};

// The neatline around the crossings (as FindGridCrossings gives them, interval apart) in the picture
// (8-bit grey or BGR). Nothing when a side is not printed within a grid spacing beyond the outermost
// crossings, a side lies where the next grid line would (it cannot be told from that line), the frame
// does not run up to a corner, or a corner lies off the picture.
std::optional<Neatline> FindNeatline(const cv::Mat& picture, const std::vector<GridPoint>& crossings,
                                     double interval);

// The corners as a map's border (MapEntry::border, the face file), in the same order.
std::vector<catalogue::PixelPoint> FaceOf(const Neatline& neatline);

}  // namespace karovel::sheetgrid
