/*
 * Turns a sheet's grid crossings into ground control points and lets the georeferenced import's
 * fitting choose and solve a transform for them. It then reports each crossing's residual under
 * that transform. FitGridPoints first attaches the points and srsWkt to a one-pixel in-memory GDAL
 * dataset so that FitGcps can read them. FittedPixels then runs the chosen transform from map
 * position back to pixel, and the gap between that pixel and the found one becomes the row's
 * residual.
 */
#include "sheetgrid/grid_points.h"

#include <gdal_alg.h>

#include <cmath>

#include "georef/gdal_support.h"

namespace karovel::sheetgrid {

namespace {

// Where the transform puts each point's position, in pixels; false when it cannot.
bool FittedPixels(georef::GcpTransform transform, std::vector<GDAL_GCP>& gcps, std::vector<double>& x,
                  std::vector<double>& y) {
  const int n = int(gcps.size());
  // Thin-plate splines have their own transformer; every other choice is a polynomial whose order
  // GcpOrder gives.
  const bool spline = transform == georef::GcpTransform::Tps;
  void* t = spline ? GDALCreateTPSTransformer(n, gcps.data(), FALSE)
                   : GDALCreateGCPTransformer(n, gcps.data(), georef::GcpOrder(transform), FALSE);
  if (!t) return false;
  std::vector<double> z(gcps.size());
  std::vector<int> ok(gcps.size());
  // Inputs are the map positions; with bDstToSrc TRUE below, they come back overwritten by the
  // fitted pixel and line.
  for (size_t k = 0; k < gcps.size(); ++k) x[k] = gcps[k].dfGCPX, y[k] = gcps[k].dfGCPY;
  const int done =
      (spline ? GDALTPSTransform : GDALGCPTransform)(t, TRUE, n, x.data(), y.data(), z.data(), ok.data());
  spline ? GDALDestroyTPSTransformer(t) : GDALDestroyGCPTransformer(t);
  // Fails unless the call succeeded and every single point was placed.
  return done && std::all_of(ok.begin(), ok.end(), [](int v) { return v != 0; });
}

}  // namespace

std::optional<GridFit> FitGridPoints(const std::vector<GridPoint>& points, const std::string& srsWkt,
                                     std::string& error) {
  georef::InitGdal();
  // Held across all the GDAL calls below so that each failure's text comes from errors.Text.
  georef::GdalErrors errors;
  std::vector<GDAL_GCP> gcps;
  for (const GridPoint& p : points) {
    GDAL_GCP g{};
    // The struct's fields are non-const char pointers, hence the casts on the empty literals.
    g.pszId = const_cast<char*>(""), g.pszInfo = const_cast<char*>("");
    g.dfGCPPixel = p.x, g.dfGCPLine = p.y, g.dfGCPX = p.east, g.dfGCPY = p.north;
    gcps.push_back(g);
  }
  // The 1×1 byte MEM dataset only carries the points and their SRS into FitGcps.
  const georef::Dataset holder(GDALCreate(GDALGetDriverByName("MEM"), "", 1, 1, 1, GDT_Byte, nullptr));
  if (!holder || GDALSetGCPs(holder.get(), int(gcps.size()), gcps.data(), srsWkt.c_str()) != CE_None) {
    error = errors.Text("GDAL cannot hold the points");
    return std::nullopt;
  }
  std::optional<georef::GcpFit> fit =
      georef::FitGcps(holder.get(), srsWkt, georef::GcpTransform::Auto, error);
  if (!fit) return std::nullopt;
  std::vector<double> x(gcps.size()), y(gcps.size());
  if (!FittedPixels(fit->transform, gcps, x, y)) {
    error = errors.Text("the fit cannot place the points");
    return std::nullopt;
  }
  GridFit result{*fit, {srsWkt, {}}};
  for (size_t k = 0; k < points.size(); ++k) {
    const GridPoint& p = points[k];
    // y is negated to match the rows, which store -p.y with north up; a point found at y 100 and
    // fitted at 102 gives dY = -2.
    const double dX = x[k] - p.x, dY = -(y[k] - p.y);
    // Each row is enabled; dX 3, dY -4 give a residual of 5.
    result.file.rows.push_back({p.east, p.north, p.x, -p.y, true, dX, dY, std::hypot(dX, dY)});
  }
  return result;
}

}  // namespace karovel::sheetgrid
