/*
 * Fits a map's calibration by least squares, with longitude a linear function of a point's x
 * position alone and latitude of its y position alone, so no rotation term is fitted. Calibrate
 * screens active points through ActivePointsProblem and CheckPoint, sums over them, then solves
 * two slopes and origins. Every failure calls MarkUncalibrated and reports with caption "Error".
 */
#include "catalogue/calibration.h"

#include <cmath>

namespace karovel::catalogue {

const char* const TooFewPointsMessage = "There must be at least 2 Reference Points";
const char* const ZeroScaleMessage = "Calibration error, XScale or YScale =0";
const char* const SameColumnOrRowMessage = "Calibration error, reference points must differ in X and in Y";

namespace {

// Keeps the entry's flag and the "R" cell of grid row index + 1 in step; the fitted values are
// left untouched.
void MarkUncalibrated(MapCatalogue& catalogue, int index) {
  catalogue.entries[size_t(index)].calibrated = false;
  catalogue.grid1.SetCell(index + 1, ColR, "N");
}

}  // namespace

PointProblem CheckPoint(const ReferencePoint& point) {
  // Written so that NaN fails too.
  if (!(std::fabs(point.latitude) <= 90)) return PointProblem::LatitudeOutOfRange;
  if (!(std::fabs(point.longitude) <= 180)) return PointProblem::LongitudeOutOfRange;
  // Range checks come first, so a point that is both out of range and typed with 60 reports only
  // the range.
  if (point.latitudeSixtyTyped) return PointProblem::LatitudeSixty;
  if (point.longitudeSixtyTyped) return PointProblem::LongitudeSixty;
  return PointProblem::None;
}

std::string PointProblemMessage(const std::string& mapName, int point, PointProblem problem) {
  std::string what;
  switch (problem) {
    case PointProblem::None:
      return std::string();
    case PointProblem::LatitudeOutOfRange:
      what = "the latitude is outside -90 to 90 degrees";
      break;
    case PointProblem::LongitudeOutOfRange:
      what = "the longitude is outside -180 to 180 degrees";
      break;
    case PointProblem::LatitudeSixty:
      what = "the minutes or seconds of the latitude were typed as 60 or more";
      break;
    case PointProblem::LongitudeSixty:
      what = "the minutes or seconds of the longitude were typed as 60 or more";
      break;
  }
  return "Map \"" + mapName + "\", point " + std::to_string(point + 1) + ": " + what;
}

std::string ActivePointsProblem(const MapCatalogue& catalogue, int index) {
  if (index < 0 || index >= MaxMaps) return std::string();
  for (int k = 0; k < MaxReferencePoints; ++k) {
    const ReferencePoint& p = catalogue.points[size_t(index)][size_t(k)];
    // Inactive points are never checked, so a bad inactive point does not block the fit.
    if (p.active && CheckPoint(p) != PointProblem::None)
      return PointProblemMessage(catalogue.Name(index), k, CheckPoint(p));
  }
  return std::string();
}

void Calibrate(MapCatalogue& catalogue, int index, MessageSink& messages) {
  if (index < 0 || index >= catalogue.mapCount || index >= MaxMaps) return;
  if (const std::string problem = ActivePointsProblem(catalogue, index); !problem.empty()) {
    MarkUncalibrated(catalogue, index);
    messages.Show(problem, "Error");
    return;
  }
  // Each sum runs over active points only; a placed pixel 0 counts as 0.5, a corner-anchored one
  // as 0.
  double n = 0, sx = 0, sxx = 0, sLon = 0, sxLon = 0, sy = 0, syy = 0, sLat = 0, syLat = 0;
  for (const ReferencePoint& p : catalogue.points[size_t(index)]) {
    if (!p.active) continue;
    const double x = PointPositionX(p), y = PointPositionY(p);
    n += 1;
    sx += x;
    sxx += x * x;
    sLon += p.longitude;
    sxLon += x * p.longitude;
    sy += y;
    syy += y * y;
    sLat += p.latitude;
    syLat += y * p.latitude;
  }
  // Checked before the denominators, which are also 0 for a single point, so that case gets the
  // more specific message.
  if (n < 2) {
    MarkUncalibrated(catalogue, index);
    messages.Show(TooFewPointsMessage, "Error");
    return;
  }
  // All points in one column or one row leave a slope undetermined: fail before touching the entry.
  const double xDenominator = n * sxx - sx * sx;
  const double yDenominator = n * syy - sy * sy;
  if (xDenominator == 0 || yDenominator == 0) {
    MarkUncalibrated(catalogue, index);
    messages.Show(SameColumnOrRowMessage, "Error");
    return;
  }
  MapEntry& entry = catalogue.entries[size_t(index)];
  // Example: pixels 0 and 100 give x 0.5 and 100.5, longitudes 8.0 and 8.1; sx 101, sxx 10100.5,
  // denominator 10000, sxLon 818.05, slope (1636.1 − 1626.1) / 10000 = 0.001, origin (16.1 −
  // 0.101) / 2 = 7.9995.
  entry.lonPerPixel = (n * sxLon - sx * sLon) / xDenominator;
  entry.latPerPixel = (n * syLat - sy * sLat) / yDenominator;
  entry.originLon = (sLon - entry.lonPerPixel * sx) / n;
  entry.originLat = (sLat - entry.latPerPixel * sy) / n;
  if (entry.lonPerPixel == 0 || entry.latPerPixel == 0) {
    messages.Show(ZeroScaleMessage, "Error");
    MarkUncalibrated(catalogue, index);
    return;
  }
  catalogue.grid1.SetCell(index + 1, ColR, "Y");
  entry.calibrated = true;
}

}  // namespace karovel::catalogue
