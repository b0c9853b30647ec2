#pragma once
// The least-squares affine transform from pixel to longitude/latitude (or to a map grid's easting and
// northing) over a map's active points.
#include <array>
#include <optional>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "georef/north_up_warp.h"

namespace karovel::georef {

// Points needed to fit a rotation as well as the two scales.
constexpr int MinWarpPoints = 3;

int ActivePointCount(const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points);

// The geotransform fitted to the active points (at least MinWarpPoints); nothing when they are too few,
// lie in a line (in pixels or in coordinates), or give no finite fit.
std::optional<GeoTransform> FitAffine(
    const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points);

// A pixel (x, y) and where it lies (u, v): longitude and latitude, or easting and northing.
struct FitPoint {
  double x = 0, y = 0, u = 0, v = 0;
};

// The same fit of u = gt[0] + x gt[1] + y gt[2], v = gt[3] + x gt[4] + y gt[5] over any positions.
std::optional<GeoTransform> FitAffine(const std::vector<FitPoint>& points);

}  // namespace karovel::georef
