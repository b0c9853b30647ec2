#include "georef/affine_fit.h"

#include <cmath>

#include "catalogue/calibration.h"

namespace karovel::georef {

namespace {

// Below this share of Suu * Svv the spread of the points has no second direction worth the name.
constexpr double CollinearShare = 1e-9;

}  // namespace

int ActivePointCount(const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points) {
  int n = 0;
  for (const catalogue::ReferencePoint& p : points) n += p.active ? 1 : 0;
  return n;
}

std::optional<GeoTransform> FitAffine(
    const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points) {
  std::vector<FitPoint> fitted;
  for (const catalogue::ReferencePoint& p : points)
    if (p.active)
      fitted.push_back({catalogue::PointPositionX(p), catalogue::PointPositionY(p), p.longitude, p.latitude});
  return FitAffine(fitted);
}

std::optional<GeoTransform> FitAffine(const std::vector<FitPoint>& points) {
  const double n = double(points.size());
  if (points.size() < size_t(MinWarpPoints)) return std::nullopt;
  // Centred sums keep the normal equations well conditioned for pixels in the thousands.
  double mx = 0, my = 0, mu = 0, mv = 0;
  for (const FitPoint& p : points) mx += p.x, my += p.y, mu += p.u, mv += p.v;
  mx /= n, my /= n, mu /= n, mv /= n;
  double suu = 0, suv = 0, svv = 0, suLon = 0, svLon = 0, suLat = 0, svLat = 0;
  for (const FitPoint& p : points) {
    const double u = p.x - mx, v = p.y - my;
    const double lon = p.u - mu, lat = p.v - mv;
    suu += u * u, suv += u * v, svv += v * v;
    suLon += u * lon, svLon += v * lon, suLat += u * lat, svLat += v * lat;
  }
  const double det = suu * svv - suv * suv;
  if (!(det > CollinearShare * suu * svv)) return std::nullopt;
  GeoTransform gt;
  gt[1] = (svv * suLon - suv * svLon) / det;
  gt[2] = (suu * svLon - suv * suLon) / det;
  gt[4] = (svv * suLat - suv * svLat) / det;
  gt[5] = (suu * svLat - suv * suLat) / det;
  gt[0] = mu - gt[1] * mx - gt[2] * my;
  gt[3] = mv - gt[4] * mx - gt[5] * my;
  // Coordinates in a line (or all equal) make the transform singular: no picture can come of it.
  const double jacobian = gt[1] * gt[5] - gt[2] * gt[4];
  const double scale = std::hypot(gt[1], gt[2]) * std::hypot(gt[4], gt[5]);
  for (double value : gt)
    if (!std::isfinite(value)) return std::nullopt;
  if (!(std::fabs(jacobian) > CollinearShare * scale)) return std::nullopt;
  return gt;
}

}  // namespace karovel::georef
