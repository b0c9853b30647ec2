#pragma once
// The work behind Find Grid Crossings, without widgets: the placed points of a map in the grid's
// system, the crossings found from them with each one's residual, and the crossings as a points file.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "georef/grid_points_file.h"
#include "image/working_bitmap.h"
#include "sheetgrid/grid_finder.h"

namespace karovel::app {

// A crossing of the printed grid: its continuous pixel, its coordinates in the grid's system, and how
// far the fit of all the crossings puts it from where it was found (pixels, y down).
struct GridCrossing {
  double x = 0, y = 0;
  double east = 0, north = 0;
  double dx = 0, dy = 0, residual = 0;
};

// The crossings of one map's picture and the fit that gives their residuals.
struct CrossingSet {
  std::string wkt;  // the grid's system
  std::vector<GridCrossing> crossings;
  std::string fit;  // "thin-plate spline: RMS 0.21 px ..." ("" until fitted)
  // The crossing with the largest residual (-1: none).
  int Worst() const;
};

// Where each placed point of a map lies, to a fraction of a pixel: its pixel's centre (or its corner,
// for a point read from an OziExplorer file), or the crossing Shift + double click found in that pixel.
using ExactPoints = std::array<std::optional<catalogue::PixelPoint>, catalogue::MaxReferencePoints>;
catalogue::PixelPoint PlacedPosition(const catalogue::ReferencePoint& point,
                                     const std::optional<catalogue::PixelPoint>& exact);

// The grid finder's request from the map's active points whose coordinates were typed, their
// latitude/longitude carried into the system wkt; nothing, with error saying why, when fewer than two
// such points remain or the system cannot take them.
std::optional<sheetgrid::GridRequest> PlacedCrossings(
    const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points,
    const ExactPoints& exact, const std::string& wkt, double interval, std::string& error);

// The interval as typed: a number in the system's units, for degrees also minutes (5') or seconds (30");
// nothing for any other text or a number not above 0.
std::optional<double> TypedInterval(const std::string& text);

// The picture as the grid finder reads it (a copy).
cv::Mat PictureMat(const image::WorkingBitmap& bitmap);

// Every crossing fitted again, each given its residual; false, with error, when no fit is possible
// (the crossings keep their old residuals).
bool FitCrossings(CrossingSet& set, std::string& error);

// The crossings as a points file, and back (its enabled rows); nothing, with error, for a file that
// names no system.
georef::PointsFile CrossingsFile(const CrossingSet& set);
std::optional<CrossingSet> CrossingsOfFile(const georef::PointsFile& file, std::string& error);

}  // namespace karovel::app
