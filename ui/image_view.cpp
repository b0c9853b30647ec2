/*
 * Turns the zoom and two scrollbar positions into what the picture widget shows, and places the
 * point markers and builds the lens to match. Attach must run before anything that reads HPos or
 * VPos, since those read the scrollbars directly. Every zoom change goes through SetZoom, which
 * clamps the zoom, keeps the anchor's picture point in place, resets the scroll ranges with
 * signals blocked and then emits ZoomChanged. Render draws from the bitmap, or from reduced copies
 * below 1:1. Markers are moved in their parent's coordinates, offset by the view's own position.
 */
#include "ui/image_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <thread>

namespace karovel::ui {

namespace {

// Widget coordinates stay far inside int; a marker this far out is off the view either way.
int ClampCoordinate(int64_t v) { return int(std::clamp<int64_t>(v, -1000000, 1000000)); }

// Scroll maxima beyond int saturate instead of wrapping.
int ClampInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The value is clamped to the bar's own range before narrowing to int, so a far-off int64 target,
// such as a negative one, lands on the nearest end instead of wrapping.
void SetClamped(QScrollBar* bar, int64_t value) {
  bar->setValue(int(std::clamp<int64_t>(value, bar->minimum(), bar->maximum())));
}

constexpr int WheelNotch = 120;  // angle delta of one notch of a mouse wheel

}  // namespace

ImageView::ImageView(QWidget* parent) : ImageWidget(parent) {
  // Keys reach keyPressEvent, and the widget-context shortcuts fire, only after the view was
  // clicked.
  setFocusPolicy(Qt::ClickFocus);
  zoomFitAction =
      MakeAction("ZoomFit", QStringLiteral("Fit Picture in View"), {QKeySequence(QStringLiteral("Ctrl+0"))});
  zoomOneToOneAction = MakeAction("ZoomOneToOne", QStringLiteral("Actual Size (1:1)"),
                                  {QKeySequence(QStringLiteral("Ctrl+1"))});
  zoomInAction = MakeAction("ZoomIn", QStringLiteral("Zoom In"),
                            {QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))});
  zoomOutAction = MakeAction("ZoomOut", QStringLiteral("Zoom Out"), {QKeySequence(QStringLiteral("Ctrl+-"))});
  connect(zoomFitAction, &QAction::triggered, this, [this] { ZoomFit(); });
  connect(zoomOneToOneAction, &QAction::triggered, this, [this] { ZoomOneToOne(); });
  // Triggered from the context menu, zoom keeps the right-clicked point; from a shortcut it keeps
  // the view's centre.
  connect(zoomInAction, &QAction::triggered, this, [this] { ZoomIn(fromMenu_ ? menuAnchor_ : Centre()); });
  connect(zoomOutAction, &QAction::triggered, this, [this] { ZoomOut(fromMenu_ ? menuAnchor_ : Centre()); });
}

QAction* ImageView::MakeAction(const char* name, const QString& text, const QList<QKeySequence>& keys) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcuts(keys);
  action->setShortcutContext(Qt::WidgetShortcut);  // typing in the point panel is not affected
  addAction(action);
  return action;
}

void ImageView::Attach(QScrollBar* vertical, QScrollBar* horizontal, ImageWidget* lens) {
  vertical_ = vertical;
  horizontal_ = horizontal;
  lens_ = lens;
}

void ImageView::SetScrollRanges(int64_t pictureWidth, int64_t pictureHeight) {
  pictureWidth_ = pictureWidth;
  pictureHeight_ = pictureHeight;
  // The zoom is never below the smaller of 1 and the fit zoom. With fit 0.25 and zoom 0.1 it
  // becomes 0.25; with fit 3 and zoom 0.5 it becomes 1, so a small picture is not enlarged beyond
  // 1:1 by this step.
  zoom_ = std::max(zoom_, std::min(1.0, FitZoom(pictureWidth, pictureHeight, width(), height())));
  const ScrollMaxima m =
      ScrollRanges(ScaledSize(pictureWidth, zoom_), ScaledSize(pictureHeight, zoom_), width(), height());
  // Maxima first, then minima: the bars clamp their positions, and the echoes redraw.
  vertical_->setMaximum(ClampInt(m.vertical));
  horizontal_->setMaximum(ClampInt(m.horizontal));
  vertical_->setMinimum(int(ScrollMinimum));
  horizontal_->setMinimum(int(ScrollMinimum));
}

void ImageView::ShowAt(int64_t pictureWidth, int64_t pictureHeight, const Place& place) {
  // This is capped at MaxZoom here; SetScrollRanges then raises it to the lower bound.
  zoom_ = std::min(place.zoom, MaxZoom);
  // blockSignals returns the previous state, which is restored afterwards, so an outer block stays
  // in force.
  const bool vBlocked = vertical_->blockSignals(true), hBlocked = horizontal_->blockSignals(true);
  SetScrollRanges(pictureWidth, pictureHeight);
  ScrollTo(place.h, place.v);
  vertical_->blockSignals(vBlocked);
  horizontal_->blockSignals(hBlocked);
}

void ImageView::ForgetReducedCopies() { copies_ = ReducedCopies(); }

void ImageView::Render(const image::WorkingBitmap& bitmap, QRgb background) {
  // The copies count as current only for the same bitmap object at the same size; a bitmap resized
  // in place gets new copies.
  const bool current = copies_.source == &bitmap && copies_.sourceWidth == bitmap.width &&
                       copies_.sourceHeight == bitmap.height;
  // Reduced copies are needed only below 1:1. They are built on first need with one thread per
  // hardware thread, and at least one, since hardware_concurrency may report 0.
  if (zoom_ < 1 && !current)
    copies_ = MakeReducedCopies(bitmap, int(std::max(1u, std::thread::hardware_concurrency())));
  QImage picture;
  RenderZoomed(bitmap, copies_, HPos(), VPos(), zoom_, width(), height(), background, picture);
  SetPicture(picture);
}

void ImageView::PlaceMarker(int slot, int32_t pixelX, int32_t pixelY, bool active) {
  if (slot < 0 || slot >= PointSlots) return;
  // The pixel is recorded before the widget checks, so LensPicture knows it even while the marker
  // is hidden.
  marked_[size_t(slot)] = {pixelX, pixelY, active};
  ImageWidget* marker = markers_[size_t(slot)];
  if (!marker) return;
  if (!active) {
    marker->hide();
    return;
  }
  // The marker is a sibling of the view, so the view's own position is added. The pixel's scaled
  // centre minus the scroll position gives the view coordinate, and MarkerCentre shifts the
  // marker's top-left so that its middle sits on the pixel.
  const int64_t left = int64_t(x()) + ScaledCentre(pixelX, zoom_) - HPos() - MarkerCentre;
  const int64_t top = int64_t(y()) + ScaledCentre(pixelY, zoom_) - VPos() - MarkerCentre;
  marker->move(ClampCoordinate(left), ClampCoordinate(top));
  marker->show();
}

QImage ImageView::LensPicture(const image::WorkingBitmap& bitmap, int x, int y, QRgb background) const {
  const QRect square = LensSourceRect(x, y, this->x());
  std::vector<Overlay> overlays;
  // At 1:1 the rendered picture already holds the needed pixels. Markers are taken from their
  // widgets, with positions moved from parent to view coordinates.
  if (zoom_ == 1) {
    // What the window shows there.
    for (const ImageWidget* marker : markers_)
      if (marker && !marker->isHidden()) overlays.push_back({marker->pos() - pos(), &marker->Picture()});
    return RenderLens(ShownPixels(Picture(), overlays, square, background));
  }
  // What the window would show there at 1:1 with the cursor's picture pixel under the cursor.
  const int64_t hPos = PictureX(x) - x, vPos = PictureY(y) - y;
  QImage pixels;
  RenderVisibleRect(bitmap, int32_t(std::clamp<int64_t>(hPos + square.left(), INT32_MIN, INT32_MAX)),
                    int32_t(std::clamp<int64_t>(vPos + square.top(), INT32_MIN, INT32_MAX)), square.width(),
                    square.height(), background, pixels);
  for (int slot = 0; slot < PointSlots; ++slot) {
    const ImageWidget* marker = markers_[size_t(slot)];
    const Marked& m = marked_[size_t(slot)];
    // Positions come from the recorded pixels, because the marker widgets stand where the current
    // zoom puts them, not where 1:1 would.
    if (!marker || marker->isHidden() || !m.active) continue;
    overlays.push_back({QPoint(ClampCoordinate(m.x - hPos - MarkerCentre - square.left()),
                               ClampCoordinate(m.y - vPos - MarkerCentre - square.top())),
                        &marker->Picture()});
  }
  return RenderLens(ShownPixels(pixels, overlays, QRect(QPoint(0, 0), square.size()), background));
}

void ImageView::ScrollTo(int64_t h, int64_t v) {
  SetClamped(horizontal_, h);
  SetClamped(vertical_, v);
}

void ImageView::Reveal(int32_t pixelX, int32_t pixelY) {
  // This is the view coordinate of the pixel's centre at the current zoom.
  const int64_t x = ScaledCentre(pixelX, zoom_) - HPos(), y = ScaledCentre(pixelY, zoom_) - VPos();
  if (x >= 0 && x < width() && y >= 0 && y < height()) return;
  ScrollTo(CentredPosition(pixelX, zoom_, width()), CentredPosition(pixelY, zoom_, height()));
}

void ImageView::SetZoom(double zoom, QPoint anchor) {
  // With no picture yet there is nothing to fit or anchor.
  if (pictureWidth_ <= 0 || pictureHeight_ <= 0) return;
  const double lowest = std::min(1.0, FitZoom(pictureWidth_, pictureHeight_, width(), height()));
  zoom = std::clamp(zoom, lowest, MaxZoom);
  // An unchanged zoom, for instance ZoomIn at MaxZoom, moves nothing and emits no signal.
  if (zoom == zoom_) return;
  // The anchored positions use the old zoom, so they must be computed before zoom_ changes.
  const int64_t h = AnchoredPosition(HPos(), anchor.x(), zoom_, zoom);
  const int64_t v = AnchoredPosition(VPos(), anchor.y(), zoom_, zoom);
  zoom_ = zoom;
  // One redraw for the whole change, not one per scrollbar echo.
  const bool vBlocked = vertical_->blockSignals(true), hBlocked = horizontal_->blockSignals(true);
  SetScrollRanges(pictureWidth_, pictureHeight_);
  ScrollTo(h, v);
  vertical_->blockSignals(vBlocked);
  horizontal_->blockSignals(hBlocked);
  emit ZoomChanged();
}

void ImageView::ZoomFit() {
  SetZoom(FitZoom(pictureWidth_, pictureHeight_, width(), height()), Centre());
  // This runs even when SetZoom changed nothing, so fitting again always returns to the top-left.
  ScrollTo(0, 0);  // the whole picture from the view's top-left corner
}

void ImageView::ZoomOneToOne() { SetZoom(1, Centre()); }

void ImageView::ZoomIn(QPoint anchor) { SetZoom(ZoomInStep(zoom_), anchor); }

void ImageView::ZoomOut(QPoint anchor) {
  SetZoom(ZoomOutStep(zoom_, FitZoom(pictureWidth_, pictureHeight_, width(), height())), anchor);
}

void ImageView::keyPressEvent(QKeyEvent* event) {
  // Any modifier other than the keypad's passes the key on, so Shift and Ctrl combinations and the
  // zoom shortcuts are not taken as scrolling.
  if (event->modifiers() & ~Qt::KeypadModifier) return ImageWidget::keyPressEvent(event);
  const int64_t h = HPos(), v = VPos();
  switch (event->key()) {
    case Qt::Key_Left:
      ScrollTo(h - KeyScrollStep, v);
      break;
    case Qt::Key_Right:
      ScrollTo(h + KeyScrollStep, v);
      break;
    case Qt::Key_Up:
      ScrollTo(h, v - KeyScrollStep);
      break;
    case Qt::Key_Down:
      ScrollTo(h, v + KeyScrollStep);
      break;
    case Qt::Key_PageUp:
      ScrollTo(h, v - height());
      break;
    case Qt::Key_PageDown:
      ScrollTo(h, v + height());
      break;
    case Qt::Key_Home:
      ScrollTo(0, 0);
      break;
    case Qt::Key_End:
      // With a picture smaller than the view the targets go negative, and SetClamped puts them at
      // the minimum.
      ScrollTo(ScaledSize(pictureWidth_, zoom_) - width(), ScaledSize(pictureHeight_, zoom_) - height());
      break;
    default:
      return ImageWidget::keyPressEvent(event);
  }
}

void ImageView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  if (event->modifiers() & Qt::ControlModifier) {
    // A purely horizontal Ctrl-wheel delta has y 0 and does nothing.
    if (delta.y() > 0) ZoomIn(event->position().toPoint());
    if (delta.y() < 0) ZoomOut(event->position().toPoint());
  } else {
    // One notch scrolls KeyScrollStep pixels, against the wheel's direction: a delta of y 240
    // moves up two steps, and smooth-scroll deltas give fractions of a step.
    ScrollTo(HPos() - int64_t(delta.x()) * KeyScrollStep / WheelNotch,
             VPos() - int64_t(delta.y()) * KeyScrollStep / WheelNotch);
  }
  // An accepted wheel event does not propagate to the parent widgets.
  event->accept();
}

void ImageView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addActions({zoomFitAction, zoomOneToOneAction, zoomInAction, zoomOutAction});
  menuAnchor_ = event->pos();
  // fromMenu_ is true only while the menu runs, so later shortcuts fall back to the view's centre.
  fromMenu_ = true;
  menu.exec(event->globalPos());
  fromMenu_ = false;
}

}  // namespace karovel::ui
