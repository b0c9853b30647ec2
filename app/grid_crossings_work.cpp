/*
 * Holds the widget-free steps of finding grid crossings. The map's typed reference points are
 * carried into the grid's system and become a grid request, and the typed interval is read into
 * the system's units. The found crossings are then fitted for their residuals and written to or
 * read from a points file. Crossings keep y down, while points files keep it up, so every
 * conversion negates y and dy.
 */
#include "app/grid_crossings_work.h"

#include <cmath>
#include <locale>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "georef/lon_lat_to_system.h"
#include "sheetgrid/grid_points.h"

namespace karovel::app {

namespace {

// Reads the whole text in the classic locale, so '.' is always the decimal point. Trailing text
// such as "12abc", infinities and NaN give nothing.
std::optional<double> Number(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  if (!(in >> value) || !in.eof() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// Only a strictly larger residual replaces the one held, so the earliest of equal residuals wins.
// An empty set gives -1.
int CrossingSet::Worst() const {
  int worst = -1;
  for (size_t k = 0; k < crossings.size(); ++k)
    if (worst < 0 || crossings[k].residual > crossings[size_t(worst)].residual) worst = int(k);
  return worst;
}

catalogue::PixelPoint PlacedPosition(const catalogue::ReferencePoint& point,
                                     const std::optional<catalogue::PixelPoint>& exact) {
  // The exact place counts only while the point stays in the pixel it was found in.
  if (exact && int32_t(std::floor(exact->x)) == point.pixelX && int32_t(std::floor(exact->y)) == point.pixelY)
    return *exact;
  // Without an exact place, the pixel's centre is used, or its corner for a point marked atCorner:
  // pixel 10 gives 10.5, or 10.0 at a corner.
  const double centre = point.atCorner ? 0.0 : 0.5;
  return {point.pixelX + centre, point.pixelY + centre};
}

std::optional<sheetgrid::GridRequest> PlacedCrossings(
    const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points,
    const ExactPoints& exact, const std::string& wkt, double interval, std::string& error) {
  sheetgrid::GridRequest request;
  request.interval = interval;
  std::vector<double> x, y;
  for (size_t k = 0; k < points.size(); ++k) {
    const catalogue::ReferencePoint& p = points[k];
    // Points with latitude and longitude both 0 are taken as not typed and skipped.
    if (!p.active || (p.latitude == 0 && p.longitude == 0)) continue;
    const catalogue::PixelPoint at = PlacedPosition(p, exact[k]);
    // The east and north stay 0 here and are filled in by index once x and y hold the system's
    // coordinates.
    request.placed.push_back({at.x, at.y, 0, 0});
    x.push_back(p.longitude), y.push_back(p.latitude);
  }
  if (request.placed.size() < 2) {
    error =
        "it needs two active points placed on printed crossings with their coordinates typed, and the "
        "map has " +
        std::to_string(request.placed.size());
    return std::nullopt;
  }
  // x and y are converted in the call and then read back by index, so they must stay in step with
  // placed.
  if (!georef::LonLatToSystem(wkt, x, y)) {
    error = "the points' latitude and longitude cannot be carried into the grid's coordinate system";
    return std::nullopt;
  }
  // For a geographic system the interval is in degrees.
  request.degrees = georef::IsGeographicSystem(wkt);
  for (size_t k = 0; k < x.size(); ++k) request.placed[k].east = x[k], request.placed[k].north = y[k];
  return request;
}

// Commas become points and outer spaces go. A trailing ' divides by 60 and a trailing " by 3600:
// "5'" gives 5/60 = 0.0833333, and "30\"" gives 30/3600 ≈ 0.00833.
std::optional<double> TypedInterval(const std::string& typed) {
  std::string text = typed;
  for (char& c : text)
    if (c == ',') c = '.';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  double unit = 1;
  if (!text.empty() && (text.back() == '\'' || text.back() == '"')) {
    unit = text.back() == '\'' ? 1.0 / 60 : 1.0 / 3600;
    text.pop_back();
  }
  const std::optional<double> value = Number(text);
  if (!value || *value <= 0) return std::nullopt;
  return *value * unit;
}

cv::Mat PictureMat(const image::WorkingBitmap& bitmap) {
  // Wraps the bitmap's rows without copying, reading them as one block of width*3 bytes per row.
  // cvtColor writes a new BGR matrix, so the result owns its data.
  const cv::Mat rgb(bitmap.height, bitmap.width, CV_8UC3, const_cast<uint8_t*>(bitmap.Row(0)));
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

bool FitCrossings(CrossingSet& set, std::string& error) {
  std::vector<sheetgrid::GridPoint> points;
  // Points are built in the crossings' order, so row k of the fit belongs to crossing k.
  for (const GridCrossing& c : set.crossings) points.push_back({c.x, c.y, c.east, c.north});
  const std::optional<sheetgrid::GridFit> fit = sheetgrid::FitGridPoints(points, set.wkt, error);
  if (!fit) return false;
  for (size_t k = 0; k < set.crossings.size(); ++k) {
    const georef::PointsFileRow& row = fit->file.rows[k];
    GridCrossing& c = set.crossings[k];
    // The fit's rows keep y up, so dY is negated back to y down.
    c.dx = row.dX, c.dy = -row.dY, c.residual = row.residual;
  }
  set.fit = georef::GcpFitSummary(fit->fit);
  return true;
}

georef::PointsFile CrossingsFile(const CrossingSet& set) {
  georef::PointsFile file{set.wkt, {}};
  for (const GridCrossing& c : set.crossings)
    file.rows.push_back({c.east, c.north, c.x, -c.y, true, c.dx, -c.dy, c.residual});
  return file;
}

std::optional<CrossingSet> CrossingsOfFile(const georef::PointsFile& file, std::string& error) {
  if (file.wkt.empty()) {
    error = "it names no coordinate system (no \"#CRS: \" line)";
    return std::nullopt;
  }
  CrossingSet set;
  set.wkt = file.wkt;
  for (const georef::PointsFileRow& row : file.rows)
    if (row.enabled)
      set.crossings.push_back({row.sourceX, -row.sourceY, row.mapX, row.mapY, row.dX, -row.dY, row.residual});
  return set;
}

}  // namespace karovel::app
