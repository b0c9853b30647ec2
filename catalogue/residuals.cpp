/*
 * Measures how far a map's reference points sit from where a fit puts them, in pixels and in
 * metres on the ellipsoid. ComputeResiduals goes through the entry's own X/Y and Lon/Lat mappings.
 * AffineResiduals puts the active points on a local plane in metres, fits east and north as linear
 * functions of the pixel position, and takes each misfit back to pixels through the inverse of
 * that fit. ResidualsInUse picks between the two, and MakePointTable builds its table from that
 * choice. The panel text and tab-separated lines format residuals the caller passes in, WorstPoint
 * marks the point to look at, and EllipsoidDistance supplies every metre figure.
 */
#include "catalogue/residuals.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "catalogue/calibration.h"
#include "catalogue/coordinate_format.h"

namespace karovel::catalogue {

namespace {

// WGS 84 axes. MeanRadius is (2a + b) / 3, and only GreatCircle uses it.
constexpr double EquatorRadius = 6378137.0;
constexpr double Flattening = 1 / 298.257223563;
constexpr double PoleRadius = EquatorRadius * (1 - Flattening);
constexpr double MeanRadius = (2 * EquatorRadius + PoleRadius) / 3;
// Multiplies degrees into radians; MetresPerDegree also uses it to turn metres per radian into
// metres per degree.
constexpr double Radians = std::numbers::pi / 180;

// Haversine distance on a sphere of the mean radius, with angles in radians. Rounding can push h
// just above 1, which would make asin return NaN, so h is clamped to 1.
double GreatCircle(double phi1, double phi2, double dLambda) {
  const double h = std::sin((phi2 - phi1) / 2) * std::sin((phi2 - phi1) / 2) +
                   std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
  return 2 * MeanRadius * std::asin(std::sqrt(std::fmin(1.0, h)));
}

// Text of one value with the given decimals; "-" when it cannot be computed.
std::string Number(double value, int decimals, char separator) {
  // NaN from EllipsoidDistance, and any infinity, shows as a dash instead of a number.
  if (!std::isfinite(value)) return "-";
  return FormatFixed(value, 1, decimals, separator);
}

// Metres per degree of latitude and of longitude on the WGS 84 ellipsoid at latitude phi (degrees).
void MetresPerDegree(double phi, double& perLat, double& perLon) {
  // e2 is the eccentricity squared, f(2 - f). perLat is the meridian radius a(1 - e2)/w^3 and
  // perLon the parallel's radius a cos(phi)/w, each per degree. At phi = 0, w = 1, which gives
  // perLon ≈ 111319.5 m and perLat ≈ 110574.3 m.
  const double e2 = Flattening * (2 - Flattening);
  const double s = std::sin(phi * Radians), w = std::sqrt(1 - e2 * s * s);
  perLat = EquatorRadius * (1 - e2) / (w * w * w) * Radians;
  perLon = EquatorRadius / w * std::cos(phi * Radians) * Radians;
}

// The active points on a local plane: pixel position (centre) and metres east and north of their mean
// latitude/longitude. A map sheet is small enough for the plane to hold any projection's straight lines.
struct LocalPoint {
  // Index into the reference array, so that residuals land on the right row.
  int point;
  double x, y, east, north;
};
struct LocalPlane {
  // The origin is the plain mean of the active coordinates, and the scales are taken at that
  // origin. All stay zero and the list stays empty when no point is active.
  double lat0 = 0, lon0 = 0, perLat = 0, perLon = 0;
  std::vector<LocalPoint> points;
};

LocalPlane ToLocalPlane(const std::array<ReferencePoint, MaxReferencePoints>& points) {
  LocalPlane plane;
  double n = 0;
  for (const ReferencePoint& p : points)
    if (p.active) plane.lat0 += p.latitude, plane.lon0 += p.longitude, n += 1;
  // Nothing active: the empty list makes FitPlane refuse, and no division by n = 0 happens.
  if (n == 0) return plane;
  plane.lat0 /= n, plane.lon0 /= n;
  MetresPerDegree(plane.lat0, plane.perLat, plane.perLon);
  for (int k = 0; k < MaxReferencePoints; ++k) {
    const ReferencePoint& p = points[size_t(k)];
    if (p.active)
      plane.points.push_back({k, PointPositionX(p), PointPositionY(p),
                              (p.longitude - plane.lon0) * plane.perLon,
                              (p.latitude - plane.lat0) * plane.perLat});
  }
  return plane;
}

// east = a[0] + x a[1] + y a[2], north = a[3] + x a[4] + y a[5] by least squares, and what the leverage
// of a point needs: the mean pixel and the centred sums.
struct PlaneFit {
  // The six coefficients. The means, the centred sums and det = sxx*syy - sxy^2 are kept because
  // Leverage needs them after the fit.
  std::array<double, 6> a{};
  double n = 0, mx = 0, my = 0, sxx = 0, sxy = 0, syy = 0, det = 0;
  // The share of a point's own misplacement the fit takes up (its leverage, 0 to 1).
  double Leverage(double x, double y) const {
    const double u = x - mx, v = y - my;
    // 1/n plus the centred pixel offset weighted by the inverse of the 2x2 scatter matrix [sxx
    // sxy; sxy syy], whose inverse is [syy -sxy; -sxy sxx]/det. At the mean pixel the result is
    // 1/n. With exactly three points every point's leverage is 1.
    return 1 / n + (syy * u * u - 2 * sxy * u * v + sxx * v * v) / det;
  }
};

// False when the points are fewer than three or lie in a line.
bool FitPlane(const std::vector<LocalPoint>& points, PlaneFit& f) {
  // Works on coordinates centred on their means, so the intercepts drop out and each axis needs
  // only a 2x2 system. f must be freshly constructed, because mx, my and the sums accumulate into
  // its fields.
  f.n = double(points.size());
  if (points.size() < 3) return false;
  double me = 0, mn = 0;
  for (const LocalPoint& p : points) f.mx += p.x, f.my += p.y, me += p.east, mn += p.north;
  f.mx /= f.n, f.my /= f.n, me /= f.n, mn /= f.n;
  double sxe = 0, sye = 0, sxn = 0, syn = 0;
  for (const LocalPoint& p : points) {
    const double x = p.x - f.mx, y = p.y - f.my, e = p.east - me, no = p.north - mn;
    f.sxx += x * x, f.sxy += x * y, f.syy += y * y, sxe += x * e, sye += y * e, sxn += x * no, syn += y * no;
  }
  f.det = f.sxx * f.syy - f.sxy * f.sxy;
  // det is never negative. It is zero for collinear or coincident pixels, and the threshold
  // relative to sxx*syy refuses nearly collinear ones too. The negated comparison also refuses
  // NaN.
  if (!(f.det > 1e-9 * f.sxx * f.syy)) return false;
  std::array<double, 6>& a = f.a;
  // Cramer's rule on the centred normal equations, one pair of slopes for east and one for north.
  a[1] = (f.syy * sxe - f.sxy * sye) / f.det, a[2] = (f.sxx * sye - f.sxy * sxe) / f.det;
  a[4] = (f.syy * sxn - f.sxy * syn) / f.det, a[5] = (f.sxx * syn - f.sxy * sxn) / f.det;
  // The intercepts make each fitted plane pass through the centroid of pixels and metres.
  a[0] = me - a[1] * f.mx - a[2] * f.my, a[3] = mn - a[4] * f.mx - a[5] * f.my;
  // AffineResiduals divides by this Jacobian to take metre offsets back to pixels, so a zero or
  // non-finite value counts as no fit.
  const double jacobian = a[1] * a[5] - a[2] * a[4];
  return std::isfinite(jacobian) && jacobian != 0;
}

// The residuals under the affine fit of the active points on the local plane; nothing without a fit.
std::optional<MapResiduals> AffineResiduals(const std::array<ReferencePoint, MaxReferencePoints>& points) {
  const LocalPlane plane = ToLocalPlane(points);
  PlaneFit fit;
  if (!FitPlane(plane.points, fit)) return std::nullopt;
  const std::array<double, 6>& a = fit.a;
  const double jacobian = a[1] * a[5] - a[2] * a[4];
  MapResiduals result;
  // Marks the residuals as the affine fit's. WorstPoint then ranks by outlying, and the texts
  // always ask for warping.
  result.turned = true;
  double sumPixels = 0, sumMetres = 0;
  for (const LocalPoint& p : plane.points) {
    const double east = a[0] + p.x * a[1] + p.y * a[2], north = a[3] + p.x * a[4] + p.y * a[5];
    // The typed position's offset from the fitted one, taken back to pixels by the fit's inverse.
    const double de = p.east - east, dn = p.north - north;
    PointResidual r;
    r.point = p.point;
    // Applies the inverse Jacobian [a5 -a2; -a4 a1]/J to the metre offset. The result is negated
    // so that dx and dy mean the point's pixel minus the pixel its typed coordinates map to, the
    // same sign as ComputeResiduals.
    r.dx = -(a[5] * de - a[2] * dn) / jacobian;
    r.dy = -(a[1] * dn - a[4] * de) / jacobian;
    const double free = 1 - fit.Leverage(p.x, p.y);
    // With three points, free is 0 and outlying stays 0. The 1e-9 guard keeps rounding noise from
    // being divided into a huge value.
    r.outlying = free > 1e-9 ? std::hypot(r.dx, r.dy) / std::sqrt(free) : 0;
    const ReferencePoint& typed = points[size_t(p.point)];
    // The fitted metres are taken back to degrees with the plane's scales, then measured against
    // the typed position.
    r.metres = EllipsoidDistance(typed.latitude, typed.longitude, plane.lat0 + north / plane.perLat,
                                 plane.lon0 + east / plane.perLon);
    sumPixels += r.dx * r.dx + r.dy * r.dy;
    sumMetres += r.metres * r.metres;
    result.points.push_back(r);
  }
  // A successful fit means at least three points, so n is never zero here.
  const double n = double(result.points.size());
  result.rmsPixels = std::sqrt(sumPixels / n);
  result.rmsMetres = std::sqrt(sumMetres / n);
  return result;
}

}  // namespace

double EllipsoidDistance(double lat1, double lon1, double lat2, double lon2) {
  // Longitudes may be any finite value, because only their wrapped difference is used.
  if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) || !std::isfinite(lon2) ||
      std::fabs(lat1) > 90 || std::fabs(lat2) > 90)
    return std::nan("");
  const double f = Flattening;
  // remainder wraps the difference into -pi..pi. For lon1 = 179 and lon2 = -179 the difference is
  // -358°, which becomes 2°.
  const double L = std::remainder((lon2 - lon1) * Radians, 2 * std::numbers::pi);
  // Reduced latitudes on the auxiliary sphere.
  const double U1 = std::atan((1 - f) * std::tan(lat1 * Radians));
  const double U2 = std::atan((1 - f) * std::tan(lat2 * Radians));
  const double sinU1 = std::sin(U1), cosU1 = std::cos(U1), sinU2 = std::sin(U2), cosU2 = std::cos(U2);
  double lambda = L, sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
  for (int iteration = 0;; ++iteration) {
    if (iteration == 200) return GreatCircle(lat1 * Radians, lat2 * Radians, L);
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
    sinSigma = std::hypot(cosU2 * sinLambda, cosU1 * sinU2 - sinU1 * cosU2 * cosLambda);
    if (sinSigma == 0) return 0;  // the same position
    cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
    sigma = std::atan2(sinSigma, cosSigma);
    // sinSigma is nonzero here, because zero returned above.
    const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
    cos2Alpha = 1 - sinAlpha * sinAlpha;
    // On the equator cos2Alpha is 0 and the term drops out.
    cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
    const double C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha));
    const double previous = lambda;
    lambda =
        L + (1 - C) * f * sinAlpha *
                (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
    // Stops once lambda changes by less than 1e-13 rad between iterations.
    if (std::fabs(lambda - previous) < 1e-13) break;
  }
  const double a2 = EquatorRadius * EquatorRadius, b2 = PoleRadius * PoleRadius;
  // u2 grows with the ellipsoid's second eccentricity and cos2Alpha. A and B are its series, and
  // the distance is the polar radius times A times the corrected arc.
  const double u2 = cos2Alpha * (a2 - b2) / b2;
  const double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
  const double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
  const double c2m = cos2SigmaM * cos2SigmaM;
  const double deltaSigma =
      B * sinSigma *
      (cos2SigmaM + B / 4 *
                        (cosSigma * (-1 + 2 * c2m) -
                         B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * c2m)));
  return PoleRadius * A * (sigma - deltaSigma);
}

MapResiduals ComputeResiduals(const MapEntry& entry,
                              const std::array<ReferencePoint, MaxReferencePoints>& points) {
  MapResiduals result;
  if (!entry.calibrated) return result;
  double sumPixels = 0, sumMetres = 0;
  for (int k = 0; k < MaxReferencePoints; ++k) {
    const ReferencePoint& p = points[size_t(k)];
    if (!p.active) continue;
    PointResidual r;
    r.point = k;
    const double x = PointPositionX(p), y = PointPositionY(p);
    // dx and dy go from the typed coordinates to pixels, while metres goes from the pixel to
    // coordinates. The two measures use the calibration in opposite directions.
    r.dx = x - entry.X(p.longitude);
    r.dy = y - entry.Y(p.latitude);
    const double lon = entry.Lon(x), lat = entry.Lat(y);
    r.metres = EllipsoidDistance(p.latitude, p.longitude, lat, lon);
    sumPixels += r.dx * r.dx + r.dy * r.dy;
    sumMetres += r.metres * r.metres;
    result.points.push_back(r);
  }
  // Without active points the RMS values stay 0 rather than dividing by zero.
  if (!result.points.empty()) {
    const double n = double(result.points.size());
    result.rmsPixels = std::sqrt(sumPixels / n);
    result.rmsMetres = std::sqrt(sumMetres / n);
  }
  return result;
}

MapResiduals ResidualsInUse(const MapEntry& entry,
                            const std::array<ReferencePoint, MaxReferencePoints>& points) {
  MapResiduals perAxis = ComputeResiduals(entry, points);
  // An uncalibrated map has RMS 0 and always returns here. Otherwise the affine fit must be more
  // than TurnedFitGain times closer. Per-axis 8 px against affine 1.5 px gives 6 < 8, so the map
  // is turned; affine 2.5 px gives 10, so per-axis stays.
  if (perAxis.rmsPixels <= WarpAdvisedRmsPixels) return perAxis;
  std::optional<MapResiduals> affine = AffineResiduals(points);
  if (affine && affine->rmsPixels * TurnedFitGain < perAxis.rmsPixels) return *affine;
  return perAxis;
}

const PointResidual* WorstPoint(const MapResiduals& residuals) {
  auto weight = [&](const PointResidual& r) {
    return residuals.turned ? r.outlying : std::hypot(r.dx, r.dy);
  };
  const PointResidual* worst = nullptr;
  // Only a strictly larger weight replaces worst, so on a tie the earlier point wins.
  for (const PointResidual& r : residuals.points)
    if (!worst || weight(r) > weight(*worst)) worst = &r;
  // An affine fit through every point (three of them) shows none of them wrong.
  return worst && residuals.turned && !(weight(*worst) > 0) ? nullptr : worst;
}

std::string ResidualPanelText(const MapResiduals& residuals, int k, char decimalSeparator) {
  // An inactive point has no residual, so it falls through to the empty string.
  for (const PointResidual& r : residuals.points) {
    if (r.point != k) continue;
    std::string text = "Residual " + Number(std::hypot(r.dx, r.dy), 1, decimalSeparator) + " px, " +
                       Number(r.metres, 1, decimalSeparator) + " m\nRMS " +
                       Number(residuals.rmsPixels, 1, decimalSeparator) + " px";
    // A turned map always gets the warp advice, whatever its RMS.
    if (residuals.turned) {
      const PointResidual* worst = WorstPoint(residuals);
      text += " of the turned fit" + (worst ? ", worst point " + std::to_string(worst->point + 1) : "") +
              ": the map needs warping";
    } else if (residuals.rmsPixels > WarpAdvisedRmsPixels)
      text += ": the map needs warping";
    return text;
  }
  return std::string();
}

std::string ResidualLines(const std::string& name, const MapResiduals& residuals) {
  std::string lines;
  if (residuals.points.empty()) return lines;
  // The separator is fixed to '.' whatever the user's setting, and point numbers start at 1.
  for (const PointResidual& r : residuals.points)
    lines += name + "\t" + std::to_string(r.point + 1) + "\t" + Number(r.dx, 2, '.') + "\t" +
             Number(r.dy, 2, '.') + "\t" + Number(r.metres, 2, '.') + "\n";
  lines += name + "\trms\t" + Number(residuals.rmsPixels, 2, '.') + "\t" +
           Number(residuals.rmsMetres, 2, '.') + "\n";
  return lines;
}

const std::array<const char*, PointColumns>& PointTableHeadings() {
  // The order must match PointColumn, because cells are indexed by that enum.
  static const std::array<const char*, PointColumns> headings{
      "Point", "Active", "X", "Y", "Latitude", "Longitude", "dx (px)", "dy (px)", "Distance (m)"};
  return headings;
}

PointTable MakePointTable(const MapEntry& entry, const std::array<ReferencePoint, MaxReferencePoints>& points,
                          int format, char decimalSeparator) {
  PointTable table;
  // Every row is filled, inactive ones included. Only active points later get residual cells; the
  // others keep empty ones.
  for (int k = 0; k < MaxReferencePoints; ++k) {
    const ReferencePoint& p = points[size_t(k)];
    auto& cells = table.rows[size_t(k)].cells;
    cells[PointNumber] = std::to_string(k + 1);
    cells[PointActive] = p.active ? "yes" : "no";
    cells[PointX] = std::to_string(p.pixelX);
    cells[PointY] = std::to_string(p.pixelY);
    cells[PointLatitude] = FormatCursorLatitude(p.latitude, format, decimalSeparator);
    cells[PointLongitude] = FormatCursorLongitude(p.longitude, format, decimalSeparator);
  }
  const MapResiduals residuals = ResidualsInUse(entry, points);
  if (residuals.points.empty()) {
    // ComputeResiduals is empty for a calibrated map only when no point is active, and the affine
    // fit replaces only a non-empty result.
    table.summary = entry.calibrated ? "No active point" : "Not calibrated: Calibrate shows the residuals";
    return table;
  }
  for (const PointResidual& r : residuals.points) {
    // r.point is the array index, so each residual lands on its own row.
    auto& cells = table.rows[size_t(r.point)].cells;
    cells[PointDx] = Number(r.dx, 1, decimalSeparator);
    cells[PointDy] = Number(r.dy, 1, decimalSeparator);
    cells[PointMetres] = Number(r.metres, 1, decimalSeparator);
  }
  table.summary = "RMS " + Number(residuals.rmsPixels, 1, decimalSeparator) + " px, " +
                  Number(residuals.rmsMetres, 1, decimalSeparator) + " m";
  if (const PointResidual* worst = WorstPoint(residuals)) {
    table.rows[size_t(worst->point)].worst = true;
    table.summary += "; worst point " + std::to_string(worst->point + 1);
  }
  // The turned advice wins over the RMS-based one, so the warping advice is never added twice.
  if (residuals.turned)
    table.summary += "; turned or projected: the map needs warping";
  else if (residuals.rmsPixels > WarpAdvisedRmsPixels)
    table.summary += "; the map needs warping";
  return table;
}

}  // namespace karovel::catalogue
