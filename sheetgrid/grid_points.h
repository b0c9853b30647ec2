#pragma once
// The crossings found on a sheet as a points file, each with its residual under the transform the
// georeferenced import chooses for them.
#include <optional>
#include <string>
#include <vector>

#include "georef/gcp_fit.h"
#include "georef/grid_points_file.h"
#include "sheetgrid/grid_finder.h"

namespace karovel::sheetgrid {

struct GridFit {
  georef::GcpFit fit;
  georef::PointsFile file;  // every point enabled
};

// Nothing, with error set, when no transform can be solved from the points (positions in srsWkt).
std::optional<GridFit> FitGridPoints(const std::vector<GridPoint>& points, const std::string& srsWkt,
                                     std::string& error);

}  // namespace karovel::sheetgrid
