/*
 * Turns a working bitmap and a scroll position into the pixels a map view shows, and draws the
 * lens, point markers and border on top of them. RenderVisibleRect copies whole rows at zoom 1.
 * RenderZoomed handles every other zoom: it picks a reduced copy through ReducedLevel and samples
 * it by precomputed indices. ShownPixels combines the view picture and its overlays over the
 * region LensSourceRect chooses, and RenderLens magnifies that region with an inverted cross and
 * frame. MarkerPicture and TabIconImage draw the point marks in the colour PointColour gives each
 * slot.
 */
#include "ui/view_render.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace karovel::ui {

QColor PointColour(int slot) {
  static const QColor colours[PointSlots] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 128, 0),
                                             QColor(255, 255, 0), QColor(0, 255, 255)};
  // A slot outside 0 to PointSlots - 1 takes the colour of the nearest end instead of reading
  // outside the table.
  return colours[std::clamp(slot, 0, PointSlots - 1)];
}

void RenderVisibleRect(const image::WorkingBitmap& bitmap, int32_t hPos, int32_t vPos, int viewWidth,
                       int viewHeight, QRgb background, QImage& target) {
  const int w = std::max(viewWidth, 0), h = std::max(viewHeight, 0);
  // target is reused from call to call and is made anew only when its size or format changes,
  // since its RGB888 rows are written byte by byte below.
  if (target.width() != w || target.height() != h || target.format() != QImage::Format_RGB888)
    target = QImage(w, h, QImage::Format_RGB888);
  if (w == 0 || h == 0) return;

  // Visible columns and rows of the view, in 64 bits: positions may lie far outside the image.
  const int64_t x0 = std::clamp<int64_t>(-int64_t(hPos), 0, w);
  // Example: hPos -20, an image 100 wide and a view 300 wide give x0 = 20 and x1 = 120, so view
  // columns 20 to 119 show image columns 0 to 99.
  const int64_t x1 = std::clamp<int64_t>(int64_t(bitmap.width) - hPos, x0, w);
  const int64_t y0 = std::clamp<int64_t>(-int64_t(vPos), 0, h);
  const int64_t y1 = std::clamp<int64_t>(int64_t(bitmap.height) - vPos, y0, h);
  // An empty bitmap, missing pixels or no overlap paints every row in the background colour.
  const bool any = !bitmap.Empty() && bitmap.pixels && x1 > x0 && y1 > y0;

  // One row of background to copy from.
  std::vector<uint8_t> fill(size_t(w) * 3);
  for (int x = 0; x < w; ++x) {
    fill[size_t(x) * 3] = uint8_t(qRed(background));
    fill[size_t(x) * 3 + 1] = uint8_t(qGreen(background));
    fill[size_t(x) * 3 + 2] = uint8_t(qBlue(background));
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* out = target.scanLine(y);
    if (!any || y < y0 || y >= y1) {
      std::memcpy(out, fill.data(), fill.size());
      continue;
    }
    // A visible row is background before x0, image bytes from x0 to x1 and background after x1, at
    // 3 bytes per pixel on both sides.
    std::memcpy(out, fill.data(), size_t(x0) * 3);
    // hPos + x0 is the first visible image column; it is never negative, because x0 is at least
    // -hPos whenever any is true.
    const uint8_t* in = bitmap.Row(int32_t(vPos + y)) + size_t(hPos + x0) * 3;
    std::memcpy(out + x0 * 3, in, size_t(x1 - x0) * 3);
    std::memcpy(out + x1 * 3, fill.data(), size_t(w - x1) * 3);
  }
}

QRect LensSourceRect(int x, int y, int viewOffset, int lensSize) {
  // The source spans lensSize / 2 pixels around (x, y), so the lens magnifies it twice: lensSize
  // 100 at x 10 gives columns -15 to 34. Rounding is done after adding viewOffset, so the corners
  // fall on the same absolute pixels whatever the offset.
  const double quarter = lensSize / 4.0;
  auto corner = [&](int v, double d) { return int(std::nearbyint(v + viewOffset + d)) - viewOffset; };
  const int left = corner(x, -quarter), right = corner(x, quarter);
  const int top = corner(y, -quarter), bottom = corner(y, quarter);
  return QRect(left, top, right - left, bottom - top);
}

QImage ShownPixels(const QImage& viewPicture, const std::vector<Overlay>& overlays, QRect source,
                   QRgb outside) {
  // Parts of the source that neither the view picture nor any overlay covers keep the outside
  // colour.
  QImage shown(source.size(), QImage::Format_RGB32);
  shown.fill(outside);
  QPainter painter(&shown);
  // Drawing at -source.topLeft() puts the source's corner at the origin; the overlays follow in
  // list order, so later ones cover earlier ones.
  if (!viewPicture.isNull()) painter.drawImage(-source.topLeft(), viewPicture);
  for (const Overlay& overlay : overlays)
    if (overlay.picture) painter.drawImage(overlay.topLeft - source.topLeft(), *overlay.picture);
  return shown;
}

namespace {
void Invert(QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
  QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
  // The XOR flips red, green and blue and keeps alpha, and a second XOR on the same pixel restores
  // it.
  line[x] ^= 0x00FFFFFFu;
}
}  // namespace

QImage RenderLens(const QImage& source, int lensSize) {
  QImage lens;
  if (source.isNull()) {
    lens = QImage(lensSize, lensSize, QImage::Format_RGB32);
    lens.fill(Qt::black);
  } else {
    // FastTransformation enlarges by repeating pixels, so each source pixel stays a sharp block.
    lens = source.scaled(lensSize, lensSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)
               .convertToFormat(QImage::Format_RGB32);
  }
  // Three strokes, each inverting its pixels once: where two cross, the pixel shows through again.
  const int mid = lensSize / 2;
  for (int x = 0; x < lensSize; ++x) Invert(lens, x, mid);
  for (int y = 0; y < lensSize; ++y) Invert(lens, mid, y);
  for (int x = 0; x < lensSize; ++x) {
    Invert(lens, x, 0);
    Invert(lens, x, lensSize - 1);
  }
  // The side columns skip the first and last rows, which the top and bottom strokes have already
  // inverted, so each frame corner is inverted once.
  for (int y = 1; y < lensSize - 1; ++y) {
    Invert(lens, 0, y);
    Invert(lens, lensSize - 1, y);
  }
  return lens;
}

QImage MarkerPicture(int slot, bool withNumber) {
  // Premultiplied ARGB with a transparent fill lets the rings lie over the view with no box around
  // them.
  QImage picture(MarkerSize, MarkerSize, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  const QColor colour = PointColour(slot);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour, 2));
  // Three rings centred on (25, 25), with diameters 30, 20 and 10.
  painter.drawEllipse(QRectF(10, 10, 30, 30));
  painter.drawEllipse(QRectF(15, 15, 20, 20));
  painter.setPen(QPen(colour, 1));
  painter.drawEllipse(QRectF(20, 20, 10, 10));
  if (withNumber) {
    QFont font = painter.font();
    font.setPointSize(14);
    painter.setFont(font);
    // The number is one-based, so slot 0 shows 1, placed at the top right beyond the outer ring;
    // TextDontClip lets wide numbers run past the box.
    painter.drawText(QRect(40, 0, MarkerSize - 40, MarkerSize / 2),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::number(slot + 1));
  }
  return picture;
}

QImage TabIconImage(int slot) {
  // The tab icon is the unnumbered marker scaled down with smooth filtering.
  return MarkerPicture(slot, false)
      .scaled(TabIconSize, TabIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace karovel::ui

namespace karovel::ui {

namespace {

// For each view column (row) the column (row) of the source to show, or -1 for background.
std::vector<int32_t> SourceIndices(int count, int64_t position, double zoom, int64_t pictureSize, int level,
                                   int32_t sourceSize) {
  // A negative count gives an empty list, and the loop does not run.
  std::vector<int32_t> indices(size_t(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    // p is the full-size picture index, from PictureAt, for view index i + position; p >> level
    // moves it into a copy halved level times (13 at level 2 gives 3), and the clamp keeps it at
    // most sourceSize - 1.
    const int64_t p = PictureAt(int64_t(i) + position, zoom);
    indices[size_t(i)] =
        p < 0 || p >= pictureSize ? -1 : int32_t(std::min<int64_t>(p >> level, sourceSize - 1));
  }
  return indices;
}

}  // namespace

void RenderZoomed(const image::WorkingBitmap& bitmap, const ReducedCopies& copies, int64_t hPos, int64_t vPos,
                  double zoom, int viewWidth, int viewHeight, QRgb background, QImage& target) {
  // Zoom 1 needs no sampling; positions are clamped into int32 for RenderVisibleRect, which
  // handles far-off values itself.
  if (zoom == 1) {
    RenderVisibleRect(bitmap, int32_t(std::clamp<int64_t>(hPos, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(vPos, INT32_MIN, INT32_MAX)), viewWidth, viewHeight,
                      background, target);
    return;
  }
  const int w = std::max(viewWidth, 0), h = std::max(viewHeight, 0);
  if (target.width() != w || target.height() != h || target.format() != QImage::Format_RGB888)
    target = QImage(w, h, QImage::Format_RGB888);
  if (w == 0 || h == 0) return;
  // Reduced copies are used only when they were made from this very bitmap at its current size;
  // otherwise the level is 0 and the bitmap itself is read.
  const bool usable =
      copies.source == &bitmap && copies.sourceWidth == bitmap.width && copies.sourceHeight == bitmap.height;
  const int level = ReducedLevel(zoom, usable ? int(copies.levels.size()) : 0);
  // levels[0] holds level 1, hence the index level - 1.
  const image::WorkingBitmap& source = level == 0 ? bitmap : copies.levels[size_t(level - 1)];
  const bool any = !bitmap.Empty() && bitmap.pixels && !source.Empty();
  // The indices are computed once per render, so the inner loop only copies three bytes for each
  // pixel.
  const std::vector<int32_t> columns = SourceIndices(w, hPos, zoom, bitmap.width, level, source.width);
  const std::vector<int32_t> rows = SourceIndices(h, vPos, zoom, bitmap.height, level, source.height);
  const uint8_t bg[3] = {uint8_t(qRed(background)), uint8_t(qGreen(background)), uint8_t(qBlue(background))};
  for (int y = 0; y < h; ++y) {
    uint8_t* out = target.scanLine(y);
    // A row outside the picture leaves in null, so the whole row takes the background colour.
    const uint8_t* in = any && rows[size_t(y)] >= 0 ? source.Row(rows[size_t(y)]) : nullptr;
    for (int x = 0; x < w; ++x, out += 3) {
      const int32_t c = columns[size_t(x)];
      const uint8_t* p = in && c >= 0 ? in + size_t(c) * 3 : bg;
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
    }
  }
}

QPointF ViewPosition(const catalogue::PixelPoint& p, int64_t hPos, int64_t vPos, double zoom) {
  // Far-off corners are clamped: the painter gets finite numbers well inside its range.
  const double limit = 1 << 24;
  // Picture pixels are scaled by zoom and shifted by the scroll position: x 200 at zoom 0.5 with
  // hPos 40 lands at 60.
  return QPointF(std::clamp(p.x * zoom - double(hPos), -limit, limit),
                 std::clamp(p.y * zoom - double(vPos), -limit, limit));
}

void DrawBorder(QPainter& painter, const std::vector<QPointF>& corners, bool closed) {
  // With no corners nothing is drawn, not even handles.
  if (corners.empty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(QColor(BorderColour), 0));
  painter.setBrush(Qt::NoBrush);
  // A pixel's centre is half a pixel into it; an aliased line through whole coordinates covers the
  // pixel right of and below them.
  QPolygonF line;
  for (const QPointF& c : corners) line << c - QPointF(0.5, 0.5);
  // An open border, or one of fewer than three corners, is drawn as a polyline.
  if (closed && line.size() >= 3)
    painter.drawPolygon(line);
  else
    painter.drawPolyline(line);
  // Each handle is a square centred on its shifted corner; the - 1 makes the aliased outline
  // BorderHandle pixels across.
  const int half = BorderHandle / 2;
  for (const QPointF& c : line)
    painter.drawRect(QRectF(c.x() - half, c.y() - half, BorderHandle - 1, BorderHandle - 1));
  // save and restore give the caller back its pen, brush and render hints.
  painter.restore();
}

}  // namespace karovel::ui
