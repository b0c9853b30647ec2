/*
 * Converts WGS 84 longitude/latitude into a map's own system through OGR, and tells whether a
 * system is geographic. Both systems use traditional GIS axis order, so x stays east (or
 * longitude) and y north (or latitude).
 */
#include "georef/lon_lat_to_system.h"

#include <ogr_spatialref.h>

#include <memory>

#include "georef/gdal_support.h"

namespace karovel::georef {

bool LonLatToSystem(const std::string& wkt, std::vector<double>& x, std::vector<double>& y) {
  InitGdal();
  GdalErrors quiet;
  OGRSpatialReference target;
  if (target.importFromWkt(wkt.c_str()) != OGRERR_NONE) return false;
  target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference source = Wgs84LonLat();
  source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&source, &target));
  // A transformation that cannot be created, or x and y of different lengths, give false before
  // any position is moved.
  return t && x.size() == y.size() && t->Transform(x.size(), x.data(), y.data());
}

bool IsGeographicSystem(const std::string& wkt) {
  OGRSpatialReference srs;
  return srs.importFromWkt(wkt.c_str()) == OGRERR_NONE && srs.IsGeographic();
}

}  // namespace karovel::georef
