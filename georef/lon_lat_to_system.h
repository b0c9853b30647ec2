#pragma once
// Latitude/longitude carried into a map's own coordinate system: where a point typed in degrees lies on
// the sheet's printed grid.
#include <string>
#include <vector>

namespace karovel::georef {

// Longitude and latitude (WGS 84, in degrees) of each position into the system wkt (x east, y north; for a
// geographic system longitude, latitude), in place; false when the system cannot be read or a position
// cannot be carried.
bool LonLatToSystem(const std::string& wkt, std::vector<double>& x, std::vector<double>& y);

// Whether wkt is a geographic system (its units are degrees).
bool IsGeographicSystem(const std::string& wkt);

}  // namespace karovel::georef
