#include "catalogue/residuals.h"

#include <cmath>
#include <numbers>

#include "catalogue/calibration.h"
#include "catalogue/coordinate_format.h"

namespace karovel::catalogue {

namespace {

constexpr double EquatorRadius = 6378137.0;
constexpr double Flattening = 1 / 298.257223563;
constexpr double PoleRadius = EquatorRadius * (1 - Flattening);
constexpr double MeanRadius = (2 * EquatorRadius + PoleRadius) / 3;
constexpr double Radians = std::numbers::pi / 180;

double GreatCircle(double phi1, double phi2, double dLambda) {
  const double h = std::sin((phi2 - phi1) / 2) * std::sin((phi2 - phi1) / 2) +
                   std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
  return 2 * MeanRadius * std::asin(std::sqrt(std::fmin(1.0, h)));
}

// Text of one value with the given decimals; "-" when it cannot be computed.
std::string Number(double value, int decimals, char separator) {
  if (!std::isfinite(value)) return "-";
  return FormatFixed(value, 1, decimals, separator);
}

}  // namespace

double EllipsoidDistance(double lat1, double lon1, double lat2, double lon2) {
  if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) || !std::isfinite(lon2) ||
      std::fabs(lat1) > 90 || std::fabs(lat2) > 90)
    return std::nan("");
  const double f = Flattening;
  const double L = std::remainder((lon2 - lon1) * Radians, 2 * std::numbers::pi);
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
    const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
    cos2Alpha = 1 - sinAlpha * sinAlpha;
    // On the equator cos2Alpha is 0 and the term drops out.
    cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
    const double C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha));
    const double previous = lambda;
    lambda =
        L + (1 - C) * f * sinAlpha *
                (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
    if (std::fabs(lambda - previous) < 1e-13) break;
  }
  const double a2 = EquatorRadius * EquatorRadius, b2 = PoleRadius * PoleRadius;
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
    const double x = PointPosition(p.pixelX), y = PointPosition(p.pixelY);
    r.dx = x - (p.longitude - entry.originLon) / entry.lonPerPixel;
    r.dy = y - (p.latitude - entry.originLat) / entry.latPerPixel;
    const double lon = entry.originLon + x * entry.lonPerPixel;
    const double lat = entry.originLat + y * entry.latPerPixel;
    r.metres = EllipsoidDistance(p.latitude, p.longitude, lat, lon);
    sumPixels += r.dx * r.dx + r.dy * r.dy;
    sumMetres += r.metres * r.metres;
    result.points.push_back(r);
  }
  if (!result.points.empty()) {
    const double n = double(result.points.size());
    result.rmsPixels = std::sqrt(sumPixels / n);
    result.rmsMetres = std::sqrt(sumMetres / n);
  }
  return result;
}

std::string ResidualPanelText(const MapResiduals& residuals, int k, char decimalSeparator) {
  for (const PointResidual& r : residuals.points) {
    if (r.point != k) continue;
    std::string text = "Residual " + Number(std::hypot(r.dx, r.dy), 1, decimalSeparator) + " px, " +
                       Number(r.metres, 1, decimalSeparator) + " m\nRMS " +
                       Number(residuals.rmsPixels, 1, decimalSeparator) + " px";
    if (residuals.rmsPixels > WarpAdvisedRmsPixels) text += ": the map needs warping";
    return text;
  }
  return std::string();
}

std::string ResidualLines(const std::string& name, const MapResiduals& residuals) {
  std::string lines;
  if (residuals.points.empty()) return lines;
  for (const PointResidual& r : residuals.points)
    lines += name + "\t" + std::to_string(r.point + 1) + "\t" + Number(r.dx, 2, '.') + "\t" +
             Number(r.dy, 2, '.') + "\t" + Number(r.metres, 2, '.') + "\n";
  lines += name + "\trms\t" + Number(residuals.rmsPixels, 2, '.') + "\t" +
           Number(residuals.rmsMetres, 2, '.') + "\n";
  return lines;
}

const std::array<const char*, PointColumns>& PointTableHeadings() {
  static const std::array<const char*, PointColumns> headings{
      "Point", "Active", "X", "Y", "Latitude", "Longitude", "dx (px)", "dy (px)", "Distance (m)"};
  return headings;
}

PointTable MakePointTable(const MapEntry& entry, const std::array<ReferencePoint, MaxReferencePoints>& points,
                          int format, char decimalSeparator) {
  PointTable table;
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
  const MapResiduals residuals = ComputeResiduals(entry, points);
  if (residuals.points.empty()) {
    table.summary = entry.calibrated ? "No active point" : "Not calibrated: Calibrate shows the residuals";
    return table;
  }
  const PointResidual* worst = &residuals.points.front();
  for (const PointResidual& r : residuals.points) {
    auto& cells = table.rows[size_t(r.point)].cells;
    cells[PointDx] = Number(r.dx, 1, decimalSeparator);
    cells[PointDy] = Number(r.dy, 1, decimalSeparator);
    cells[PointMetres] = Number(r.metres, 1, decimalSeparator);
    if (std::hypot(r.dx, r.dy) > std::hypot(worst->dx, worst->dy)) worst = &r;
  }
  table.rows[size_t(worst->point)].worst = true;
  table.summary = "RMS " + Number(residuals.rmsPixels, 1, decimalSeparator) + " px, " +
                  Number(residuals.rmsMetres, 1, decimalSeparator) + " m; worst point " +
                  std::to_string(worst->point + 1);
  if (residuals.rmsPixels > WarpAdvisedRmsPixels) table.summary += "; the map needs warping";
  return table;
}

}  // namespace karovel::catalogue
