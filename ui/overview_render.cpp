/*
 * Turns map calibrations into one overview picture at a single scale. MapBounds and MapFace read
 * each entry's box and border through its Lon and Lat. LayOutOverview merges all bounds into one
 * geometry with scale and margins. MapRectangle and DrawFace then place longitudes and latitudes
 * in view pixels with that geometry, and DrawOverview paints the background and, map by map, the
 * hatch, outline, face and name. The geometry must come from LayOutOverview before MapRectangle or
 * DrawOverview use it.
 */
#include "ui/overview_render.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace karovel::ui {

const char* const OverviewViewTooSmallMessage =
    "The view is too small for the overview: it needs more than 50 pixels in each direction";
const char* const OverviewNoExtentMessage =
    "The maps cover no area that could be drawn: together they span no longitude or no latitude";

namespace {

// Nearest integer, halves to even; clamped so that a far-off rectangle cannot overflow an int.
int RoundToPixel(double value) {
  // 2^24 keeps every coordinate far inside int range, so a value of 1e12 becomes 16777216 instead
  // of overflowing.
  const double limit = 1 << 24;
  return int(std::nearbyint(std::clamp(value, -limit, limit)));
}

// The outline of a map's face, at the positions MapRectangle gives its corners.
void DrawFace(QPainter& painter, const OverviewGeometry& g, const OverviewFace& face) {
  // Fewer than three corners enclose nothing, so no outline is drawn.
  if (face.size() < 3) return;
  const double limit = 1 << 24;
  QPolygonF outline;
  // Latitude grows upward but rows grow downward, so y is measured up from the bottom margin, as
  // in MapRectangle.
  for (const auto& [lon, lat] : face)
    outline << QPointF(std::clamp(g.offsetX + (lon - g.minLon) * g.scale, -limit, limit),
                       std::clamp(g.height - g.offsetY - (lat - g.minLat) * g.scale, -limit, limit));
  // A pen width of 0 is a cosmetic pen, one pixel wide whatever the transform.
  painter.setPen(QPen(QColor(OverviewFaceRed), 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolygon(outline);
}

}  // namespace

OverviewBounds MapBounds(const catalogue::MapEntry& entry) {
  OverviewBounds b;
  b.west = entry.originLon;
  // East and south are read at the pixel positions imageWidth and imageHeight, the far edges of
  // the image.
  b.east = entry.Lon(entry.imageWidth);
  b.north = entry.originLat;
  b.south = entry.Lat(entry.imageHeight);
  return b;
}

OverviewFace MapFace(const catalogue::MapEntry& entry) {
  OverviewFace face;
  // A border of fewer than three points gives an empty face, which DrawFace skips.
  if (entry.border.size() >= 3)
    for (const catalogue::PixelPoint& p : entry.border) face.emplace_back(entry.Lon(p.x), entry.Lat(p.y));
  return face;
}

std::optional<OverviewGeometry> LayOutOverview(const std::vector<OverviewBounds>& maps, int width, int height,
                                               std::string* refusal) {
  auto refuse = [&](const char* text) {
    if (refusal) *refusal = text;
    return std::nullopt;
  };
  if (width <= 50 || height <= 50) return refuse(OverviewViewTooSmallMessage);

  OverviewGeometry g;
  g.width = width;
  g.height = height;
  // Each bound starts at the opposite limit, so the first map sets all four, and maps beyond ±180
  // or ±90 widen them.
  g.minLon = 180;
  g.maxLon = -180;
  g.maxLat = -90;
  g.minLat = 90;
  for (const OverviewBounds& m : maps) {
    if (m.west < g.minLon) g.minLon = m.west;
    if (m.east > g.maxLon) g.maxLon = m.east;
    if (m.north > g.maxLat) g.maxLat = m.north;
    if (m.south < g.minLat) g.minLat = m.south;
  }
  const double lonSpan = g.maxLon - g.minLon;
  const double latSpan = g.maxLat - g.minLat;
  // NaN bounds make a span non-finite, and a zero span would divide by zero in the scale below.
  if (!std::isfinite(lonSpan) || !std::isfinite(latSpan) || lonSpan == 0 || latSpan == 0)
    return refuse(OverviewNoExtentMessage);

  // A 25-pixel margin on each side leaves width - 50 pixels: a 550-pixel view over 10 degrees
  // gives sx = 50 pixels per degree.
  const double sx = (width - 50) / lonSpan;
  const double sy = (height - 50) / latSpan;
  // The smaller of the two scales is the one at which both directions fit.
  const double s = std::min(std::fabs(sx), std::fabs(sy));
  if (!(s > 0) || !std::isfinite(s)) return refuse(OverviewNoExtentMessage);
  g.scale = s;
  g.degPerPixel = 1 / s;
  // The tighter direction keeps its 25 pixels; the other is centred.
  if (sx > s) g.offsetX += RoundToPixel((std::fabs(sx) - s) * lonSpan / 2);
  if (sy > s) g.offsetY += RoundToPixel((std::fabs(sy) - s) * latSpan / 2);
  return g;
}

OverviewRect MapRectangle(const OverviewGeometry& g, const OverviewBounds& m) {
  OverviewRect r;
  r.x1 = RoundToPixel(g.offsetX + (m.west - g.minLon) * g.scale);
  r.x2 = RoundToPixel(g.offsetX + (m.east - g.minLon) * g.scale);
  // Rows are counted up from the bottom margin, so for a north-up map the north edge gives the
  // smaller y1.
  r.y1 = RoundToPixel(g.height - g.offsetY - (m.north - g.minLat) * g.scale);
  r.y2 = RoundToPixel(g.height - g.offsetY - (m.south - g.minLat) * g.scale);
  return r;
}

QImage DrawOverview(const OverviewGeometry& g, const std::vector<OverviewBounds>& maps,
                    const std::vector<std::string>& names, QFont font,
                    const std::vector<OverviewFace>& faces) {
  // At least 1 x 1, so a geometry of size 0 still yields a valid image.
  QImage picture(std::max(g.width, 1), std::max(g.height, 1), QImage::Format_RGB32);
  // 96 dots per inch, so that 10 points are the 13 pixels a desktop shows.
  picture.setDotsPerMeterX(3780);
  picture.setDotsPerMeterY(3780);
  picture.fill(OverviewSilver);

  QPainter painter(&picture);
  // Without antialiasing, the hatch and outlines fall on whole pixels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  font.setPointSize(10);
  font.setBold(true);
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);

  for (size_t i = 0; i < maps.size(); ++i) {
    const OverviewRect r = MapRectangle(g, maps[i]);
    // The outline covers columns x1 to x2 - 1 and rows y1 to y2 - 1, whatever the corners' order.
    const int left = std::min(r.x1, r.x2), right = std::max(r.x1, r.x2);
    const int top = std::min(r.y1, r.y2), bottom = std::max(r.y1, r.y2);
    // A map less than one pixel wide or tall gets no hatch or outline, but still gets its face and
    // its name.
    if (right - left >= 1 && bottom - top >= 1) {
      const QRect box(left, top, right - left, bottom - top);
      // A pattern brush paints only its lines: what lies beneath shows between them.
      painter.setBackgroundMode(Qt::TransparentMode);
      painter.fillRect(box, QBrush(QColor(OverviewBlue), Qt::DiagCrossPattern));
      painter.setPen(QPen(QColor(Qt::black), 0));
      painter.setBrush(Qt::NoBrush);
      // An aliased drawRect covers one pixel more than the rectangle's width and height, hence the
      // - 1.
      painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    }
    if (i < faces.size()) DrawFace(painter, g, faces[i]);
    // names and faces may be shorter than maps; a map without an entry gets no name or no face.
    const QString name = i < names.size() ? QString::fromStdString(names[i]) : QString();
    if (!name.isEmpty()) {
      // Metrics for the picture use its 96 dpi, so the label box matches the text drawn into it.
      const QFontMetrics metrics(font, &picture);
      // The label starts one pixel inside corner (x1, y1), and its silver box hides the hatch
      // behind the text.
      const QRect textBox(r.x1 + 1, r.y1 + 1, metrics.horizontalAdvance(name), metrics.height());
      painter.fillRect(textBox, QColor(OverviewSilver));
      painter.setPen(QColor(OverviewBlue));
      painter.drawText(textBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
    }
  }
  return picture;
}

}  // namespace karovel::ui
