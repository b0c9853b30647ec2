#pragma once
// The least-squares affine transform from pixel to longitude/latitude over a map's active points.
#include <array>
#include <optional>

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

}  // namespace karovel::georef
