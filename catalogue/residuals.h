#pragma once
// How well a map's calibration fits its own reference points: per active point the offset between the
// point's pixel and the pixel its typed coordinates map to, and the ground distance between the typed
// position and the one the calibration gives for the pixel.
#include <array>
#include <string>
#include <vector>

#include "catalogue/map_catalogue.h"

namespace karovel::catalogue {

// Above this RMS (pixels) a per-axis fit misplaces the picture visibly: it needs warping north-up.
constexpr double WarpAdvisedRmsPixels = 2.0;

struct PointResidual {
  int point = 0;      // 0 to MaxReferencePoints - 1
  double dx = 0;      // pixelX minus the column the typed longitude maps to
  double dy = 0;      // pixelY minus the row the typed latitude maps to
  double metres = 0;  // on the WGS 84 ellipsoid; NaN when a latitude lies beyond the poles
  // Affine fit only: the residual over the square root of the share of a misplacement the fit leaves at
  // the point (1 - leverage). A single misplaced point has the largest, where the plain residual may tie
  // with a point across the map; 0 when the fit passes through the point whatever it holds.
  double outlying = 0;
};

struct MapResiduals {
  std::vector<PointResidual> points;  // active points in point order
  double rmsPixels = 0;               // sqrt(mean(dx^2 + dy^2))
  double rmsMetres = 0;               // sqrt(mean(metres^2))
  bool turned = false;                // from the affine fit of a turned or projected map
};

// The residuals of a calibrated map's active points under its calibration; empty (no points, RMS 0) for
// an uncalibrated map or one without active points.
MapResiduals ComputeResiduals(const MapEntry& entry,
                              const std::array<ReferencePoint, MaxReferencePoints>& points);

// How many times closer the affine fit must come to the points than the per-axis calibration before a
// map counts as turned or projected. A single misplaced point on a north-up map never gains this much.
constexpr double TurnedFitGain = 4;

// The residuals of the fit that will place the map. A calibrated map whose per-axis residuals exceed
// WarpAdvisedRmsPixels and whose three or more active points the affine fit (made on a plane in metres
// around them, where a map sheet in any projection is close to linear) places TurnedFitGain times closer
// is turned or projected: it needs the warp, whose fit this is, and its residuals come from that fit with
// turned set. Any other map: ComputeResiduals.
MapResiduals ResidualsInUse(const MapEntry& entry,
                            const std::array<ReferencePoint, MaxReferencePoints>& points);

// The active point with the largest residual in pixels (for a turned map the most outlying); nullptr
// when there is none, and for a turned map whose fit passes through every point (three points).
const PointResidual* WorstPoint(const MapResiduals& residuals);

// Distance in metres between two positions (degrees) along the WGS 84 ellipsoid (Vincenty's inverse
// formula; nearly antipodal positions, where it does not converge, fall back to the great circle of the
// mean radius). NaN when a latitude lies outside -90..90 or a value is not finite.
double EllipsoidDistance(double lat1, double lon1, double lat2, double lon2);

// The point panel's two lines for point k of the map, e.g. "Residual 0.4 px, 3.1 m" and "RMS 0.6 px",
// the second saying "RMS 7.1 px: the map needs warping" when the RMS exceeds WarpAdvisedRmsPixels, and
// "RMS 0.6 px of the turned fit, worst point 3: the map needs warping" for a turned map (without a worst
// point when WorstPoint has none); empty for an
// uncalibrated map or an inactive point. Numbers with one decimal and the user's separator.
std::string ResidualPanelText(const MapResiduals& residuals, int k, char decimalSeparator);

// The lines of `karovel-rmp maps --residuals` for one map: NAME<TAB>POINT<TAB>DX<TAB>DY<TAB>METRES per
// active point (POINT 1 to 5), then NAME<TAB>rms<TAB>PIXELS<TAB>METRES; two decimals with '.', "-" for a
// distance that cannot be computed. Each line ends in "\n". Empty for an uncalibrated map.
std::string ResidualLines(const std::string& name, const MapResiduals& residuals);

// The window's table of a map's reference points: a row per point, its texts in the current reference
// format, and for a calibrated map the residuals of the active points and which one fits worst.
enum PointColumn {
  PointNumber,
  PointActive,
  PointX,
  PointY,
  PointLatitude,
  PointLongitude,
  PointDx,
  PointDy,
  PointMetres,
  PointColumns
};
struct PointTableRow {
  std::array<std::string, PointColumns> cells;
  bool worst = false;  // the active point with the largest residual in pixels
};
struct PointTable {
  std::array<PointTableRow, MaxReferencePoints> rows;
  // "RMS 0.6 px, 2.3 m; worst point 3" (and for a turned map "; turned or projected: the map needs
  // warping"), or why there are no residuals. The residuals are ResidualsInUse.
  std::string summary;
};
// The table's heading, one text per column.
const std::array<const char*, PointColumns>& PointTableHeadings();
PointTable MakePointTable(const MapEntry& entry, const std::array<ReferencePoint, MaxReferencePoints>& points,
                          int format, char decimalSeparator);

}  // namespace karovel::catalogue
