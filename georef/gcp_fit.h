#pragma once
// The transform that places a picture by its ground control points (a polynomial of order 1 to 3, or a
// thin-plate spline through every point), chosen from the points' layout and fit, and how far it misses
// the points.
#include <gdal.h>

#include <optional>
#include <string>

#include "georef/coordinate_system.h"
#include "georef/warp_map.h"

namespace karovel::georef {

// Above this RMS (pixels) a fit is reported with a warning, and the automatic choice looks further.
constexpr double GcpFitRmsPixels = 1.0;
// Points a thin-plate spline needs before the automatic choice trusts it.
constexpr int MinSplineGcps = 10;

// "auto", "poly1", "poly2", "poly3", "tps"; nothing for another text.
std::optional<GcpTransform> GcpTransformNamed(const std::string& text);
// "polynomial of order 2", "thin-plate spline".
std::string GcpTransformText(GcpTransform transform);
// GDAL's MAX_GCP_ORDER for the transform: the order, -1 for the spline, 0 (GDAL's choice) for Auto.
int GcpOrder(GcpTransform transform);

struct GcpFit {
  GcpTransform transform = GcpTransform::Poly1;
  FitResiduals residuals;  // per GCP, in GCP order: pixels from where the transform puts its position
};

// The fit of the dataset's GCPs (positions in the system srsWkt) by the asked transform; for Auto the
// lowest polynomial order the points' layout supports whose RMS is within the points' own accuracy
// (from MinSplineGcps points on, how far each lies from a smooth surface through its neighbours; at
// most GcpFitRmsPixels), else the spline when there are MinSplineGcps or more, else the polynomial of
// smallest RMS. Nothing, with error
// set, when the asked transform (for Auto: every one) cannot be solved from the points.
std::optional<GcpFit> FitGcps(GDALDatasetH dataset, const std::string& srsWkt, GcpTransform asked,
                              std::string& error);

// "polynomial of order 1: RMS 0.21 px (1.05 m), largest 0.35 px (1.70 m) at point 3".
std::string GcpFitSummary(const GcpFit& fit);

}  // namespace karovel::georef
