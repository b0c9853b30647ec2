#include "georef/gcp_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace karovel::georef {

namespace {

// The spread of the points across their main direction against along it: 0 for points in a line.
double Flatness(int count, const GDAL_GCP* gcps, bool pixels) {
  double mx = 0, my = 0;
  auto at = [&](int i, double& x, double& y) {
    x = pixels ? gcps[i].dfGCPPixel : gcps[i].dfGCPX;
    y = pixels ? gcps[i].dfGCPLine : gcps[i].dfGCPY;
  };
  for (int i = 0; i < count; ++i) {
    double x, y;
    at(i, x, y);
    mx += x / count, my += y / count;
  }
  double sxx = 0, syy = 0, sxy = 0;
  for (int i = 0; i < count; ++i) {
    double x, y;
    at(i, x, y);
    sxx += (x - mx) * (x - mx), syy += (y - my) * (y - my), sxy += (x - mx) * (y - my);
  }
  // The covariance's eigenvalues: the smaller one against the larger.
  const double mean = (sxx + syy) / 2, spread = std::hypot((sxx - syy) / 2, sxy);
  const double large = mean + spread, small = mean - spread;
  return large > 0 && std::isfinite(large) ? std::max(0.0, small) / large : 0;
}

}  // namespace

bool GcpsInALine(int count, const GDAL_GCP* gcps) {
  // Beyond rounding: a line's points give 1e-20 or so, any real layout far more.
  constexpr double kFlat = 1e-12;
  return count < 3 || Flatness(count, gcps, true) < kFlat || Flatness(count, gcps, false) < kFlat;
}

int GcpsRoundAPole(int count, const GDAL_GCP* gcps) {
  if (count < 3) return 0;
  double cx = 0, cy = 0, lat = 0;
  for (int i = 0; i < count; ++i) cx += gcps[i].dfGCPPixel / count, cy += gcps[i].dfGCPLine / count;
  for (int i = 0; i < count; ++i) lat += gcps[i].dfGCPY / count;
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  auto angle = [&](int i) { return std::atan2(gcps[i].dfGCPLine - cy, gcps[i].dfGCPPixel - cx); };
  std::sort(order.begin(), order.end(), [&](int a, int b) { return angle(a) < angle(b); });
  // The longitude's turn once round: about 360 degrees round a pole, about 0 otherwise.
  double turn = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const double from = gcps[order[k]].dfGCPX, to = gcps[order[(k + 1) % order.size()]].dfGCPX;
    turn += std::remainder(to - from, 360.0);
  }
  if (!(std::fabs(turn) > 180)) return 0;
  return lat >= 0 ? 1 : -1;
}

bool ContinueLongitudesPast180(int count, GDAL_GCP* gcps) {
  bool west = false, east = false;
  for (int i = 0; i < count; ++i) {
    if (std::fabs(gcps[i].dfGCPX) <= 90) return false;
    (gcps[i].dfGCPX < 0 ? west : east) = true;
  }
  if (!west || !east) return false;
  for (int i = 0; i < count; ++i)
    if (gcps[i].dfGCPX < 0) gcps[i].dfGCPX += 360;
  return true;
}

}  // namespace karovel::georef
