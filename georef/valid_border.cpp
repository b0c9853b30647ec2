/*
 * Traces the border of a picture's valid pixels and carries it onto a warped grid. ValidOutline
 * polygonizes a mask band into an in-memory layer, keeps its largest polygon, takes it back from
 * geotransform coordinates to pixels, drops it when it covers the whole frame, and simplifies it
 * to half a pixel. OutlineOnGrid densifies that outline's edges, moves the points to
 * longitude/latitude as the warp does, and brings them to grid pixels. It then simplifies them
 * until at most MaxBorderCorners remain.
 */
#include "georef/valid_border.h"

#include <gdal_alg.h>
#include <ogr_api.h>
#include <ogr_geometry.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "georef/gdal_support.h"

namespace karovel::georef {

namespace {

using catalogue::PixelPoint;

std::vector<PixelPoint> RingPoints(const OGRLinearRing& ring) {
  std::vector<PixelPoint> points;
  // A closed ring repeats its first point at the end, so the last point is skipped.
  for (int i = 0; i + 1 < ring.getNumPoints(); ++i) points.push_back({ring.getX(i), ring.getY(i)});
  return points;
}

// The ring simplified so that no point moves more than tolerance (GEOS); empty when nothing is left.
std::vector<PixelPoint> Simplified(const std::vector<PixelPoint>& points, double tolerance) {
  OGRLinearRing ring;
  for (const PixelPoint& p : points) ring.addPoint(p.x, p.y);
  // Closing repeats the first point so that GEOS sees a valid ring; RingPoints drops it again.
  ring.closeRings();
  OGRPolygon polygon;
  polygon.addRing(&ring);
  const std::unique_ptr<OGRGeometry> simple(polygon.SimplifyPreserveTopology(tolerance));
  // Any result other than a single polygon, such as one collapsed by a large tolerance, gives an
  // empty outline.
  if (!simple || wkbFlatten(simple->getGeometryType()) != wkbPolygon) return {};
  const OGRLinearRing* outer = simple->toPolygon()->getExteriorRing();
  return outer ? RingPoints(*outer) : std::vector<PixelPoint>{};
}

// The largest polygon of the layer GDALPolygonize filled; null when there is none.
std::unique_ptr<OGRPolygon> LargestPolygon(OGRLayerH layer) {
  std::unique_ptr<OGRPolygon> largest;
  double area = 0;
  OGR_L_ResetReading(layer);
  while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
    const OGRGeometry* g = OGRGeometry::FromHandle(OGR_F_GetGeometryRef(feature));
    // Only a strictly larger area replaces the kept one, so on a tie the first polygon read wins
    // and a zero-area polygon is never kept.
    if (g && wkbFlatten(g->getGeometryType()) == wkbPolygon && g->toPolygon()->get_Area() > area) {
      area = g->toPolygon()->get_Area();
      // Cloned because the feature's geometry is destroyed with the feature below.
      largest.reset(g->toPolygon()->clone());
    }
    OGR_F_Destroy(feature);
  }
  return largest;
}

}  // namespace

std::vector<PixelPoint> ValidOutline(GDALRasterBandH mask) {
  GdalErrors quiet;
  GDALDriverH memory = GDALGetDriverByName("Memory");
  const Dataset store(memory ? GDALCreate(memory, "", 0, 0, 0, GDT_Unknown, nullptr) : nullptr);
  OGRLayerH layer =
      store ? GDALDatasetCreateLayer(store.get(), "valid", nullptr, wkbPolygon, nullptr) : nullptr;
  if (!layer) return {};
  OGRFieldDefnH field = OGR_Fld_Create("value", OFTInteger);
  const bool made = OGR_L_CreateField(layer, field, TRUE) == OGRERR_NONE;
  OGR_Fld_Destroy(field);
  char eight[] = "8CONNECTED=8";
  char* options[] = {eight, nullptr};
  // The mask is also its own mask band, so zero pixels give no polygons. Each polygon's pixel
  // value goes into field 0, and diagonal neighbours join one area.
  if (!made || GDALPolygonize(mask, mask, layer, 0, options, nullptr, nullptr) != CE_None) return {};
  const std::unique_ptr<OGRPolygon> largest = LargestPolygon(layer);
  const OGRLinearRing* outer = largest ? largest->getExteriorRing() : nullptr;
  if (!outer) return {};
  // The polygons lie where the picture's geotransform puts them: back to its pixels.
  std::vector<PixelPoint> points = RingPoints(*outer);
  double gt[6], inverse[6];
  GDALDatasetH picture = GDALGetBandDataset(mask);
  // Without a geotransform, or with one that has no inverse, the points are kept as GDALPolygonize
  // gave them.
  if (picture && GDALGetGeoTransform(picture, gt) == CE_None && GDALInvGeoTransform(gt, inverse))
    for (PixelPoint& p : points)
      p = {inverse[0] + p.x * inverse[1] + p.y * inverse[2],
           inverse[3] + p.x * inverse[4] + p.y * inverse[5]};
  // Valid pixels that cover the frame's area fill it.
  double area = 0;
  // Shoelace sum, twice the signed area. A 100 x 50 frame fully valid gives 5000, which is at
  // least 4999.5, so the outline is empty.
  for (size_t i = 0; i < points.size(); ++i) {
    const PixelPoint &p = points[i], &q = points[(i + 1) % points.size()];
    area += p.x * q.y - q.x * p.y;
  }
  if (std::fabs(area) / 2 >= double(GDALGetRasterBandXSize(mask)) * GDALGetRasterBandYSize(mask) - 0.5)
    return {};
  return Simplified(points, 0.5);
}

std::vector<PixelPoint> OutlineOnGrid(const SourceGeoref& source, const std::vector<PixelPoint>& outline,
                                      const NorthUpGrid& grid) {
  // Edges in steps of at most 16 pixels, so that they bend as the warp bends them.
  std::vector<double> x, y;
  for (size_t i = 0; outline.size() >= 3 && i < outline.size(); ++i) {
    const PixelPoint &p = outline[i], &q = outline[(i + 1) % outline.size()];
    // A 40-pixel edge gets ceil(2.5) = 3 steps of about 13.3 pixels. The clamp gives a zero-length
    // edge one point and caps a very long edge at 1024.
    const int steps = int(std::clamp(std::ceil(std::hypot(q.x - p.x, q.y - p.y) / 16), 1.0, 1024.0));
    for (int s = 0; s < steps; ++s) {
      x.push_back(p.x + (q.x - p.x) * s / steps);
      y.push_back(p.y + (q.y - p.y) * s / steps);
    }
  }
  if (x.empty() || !SourceToLonLat(source, x, y)) return {};
  // Longitudes within 180 degrees of the grid's middle: one side of a sheet across longitude 180.
  const double middle = grid.Lon(double(grid.width) / 2);
  std::vector<PixelPoint> points;
  for (size_t k = 0; k < x.size(); ++k) {
    // With middle 179 and x = -179: round(358 / 360) = 1, so the point goes to 181.
    const double lon = x[k] + 360 * std::round((middle - x[k]) / 360);
    points.push_back({grid.X(lon), grid.Y(y[k])});
  }
  std::vector<PixelPoint> simple = points;
  // Each pass doubles the tolerance from 0.25 and simplifies the full point list again, not the
  // previous result.
  for (double tolerance = 0.25; simple.size() > MaxBorderCorners && tolerance < 1e6; tolerance *= 2)
    simple = Simplified(points, tolerance);
  return simple.size() >= 3 ? simple : std::vector<PixelPoint>{};
}

}  // namespace karovel::georef
