#pragma once
// A map's own coordinate system (a UTM zone, a Lambert or Transverse Mercator grid, ...) as GDAL knows
// it: reading the user's text, typed grid coordinates to latitude/longitude, and the affine fit of a
// map's reference points in that system, which is where a printed map is linear.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "georef/north_up_warp.h"

namespace karovel::georef {

// "EPSG:326ZZ" (north) or "EPSG:327ZZ" (south) of the UTM zone holding (lon, lat); "" off the globe.
std::string UtmZoneCode(double lon, double lat);

// A coordinate system as PROJ's database names it, and its code: "WGS 84 / UTM zone 32N", "EPSG:32632".
struct SystemName {
  std::string name;
  std::string code;
};

// The WKT of text: what GDAL's SetFromUserInput takes ("EPSG:32632", a PROJ string, WKT, the name of a
// .prj file), an EPSG number alone, "UTM 32N" or "UTM zone 32 north" (WGS 84's zones), or the name of a
// system in PROJ's database in any case ("WGS 84 / UTM zone 32N"). "" with error naming text when none
// of these reads it. A text that names a file which is not a regular file (a named pipe, a device) is
// refused at once, unread, with error saying so. Every function here that takes a system's text reads it
// so.
std::string CoordinateSystemWkt(const std::string& text, std::string& error);

// The geographic and projected systems of PROJ's database whose name or code holds every word of query
// (any case), deprecated ones left out; at most limit of them, the system query itself names first.
std::vector<SystemName> FindCoordinateSystems(const std::string& query, size_t limit = 50);

// Latitude and longitude (WGS 84) of easting, northing in the system text; false with error set when the
// system is unknown or the position cannot be transformed.
bool GridToLonLat(const std::string& text, double easting, double northing, double& lon, double& lat,
                  std::string& error);

// How far the active points lie from the fit: per point in pixels and on the ground.
struct FitResiduals {
  std::vector<int> points;  // 0-based point numbers, in point order
  std::vector<double> pixels, metres;
  double rmsPixels = 0, rmsMetres = 0;
};

// The active points' fit in a coordinate system: pixel to (x, y) of the system (wkt).
struct SystemFit {
  GeoTransform gt{};
  std::string wkt;
  FitResiduals residuals;
};

// Fits the active points in the system text: their latitude/longitude transformed into it, the affine
// fit made there. Nothing with error set when the system is unknown, a point cannot be transformed or the
// points lie in a line (error then empty: the caller says so).
std::optional<SystemFit> FitInSystem(
    const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points,
    const std::string& text, std::string& error);

// Latitude and longitude of the positions (x, y) of the system wkt, in place; false when one fails.
bool SystemToLonLat(const std::string& wkt, std::vector<double>& x, std::vector<double>& y);

// "RMS 0.21 px (1.05 m), largest 0.35 px (1.70 m) at point 3" (points 1-based, '.' decimals).
std::string ResidualSummary(const FitResiduals& residuals);

}  // namespace karovel::georef
