#pragma once
// The image view: the picture widget (Image1) that owns scrolling, zoom, the lens and the point
// markers. The window makes the scrollbars, the lens and the markers and names them; the view drives
// them and tells the window picture coordinates. Scroll positions count pixels of the picture at the
// current zoom (ui/view_zoom.h), so at 1:1 they are picture pixels.
#include <QAction>
#include <QScrollBar>
#include <array>
#include <cstdint>

#include "image/working_bitmap.h"
#include "ui/view_render.h"
#include "ui/view_zoom.h"
#include "ui/widgets.h"

namespace karovel::ui {

class ImageView : public ImageWidget {
  Q_OBJECT
 public:
  explicit ImageView(QWidget* parent = nullptr);

  // The parts the view drives; vertical and horizontal hold vPos and hPos.
  void Attach(QScrollBar* vertical, QScrollBar* horizontal, ImageWidget* lens);
  void SetMarkers(const std::array<ImageWidget*, PointSlots>& markers) { markers_ = markers; }

  double Zoom() const { return zoom_; }
  int32_t HPos() const { return horizontal_->value(); }
  int32_t VPos() const { return vertical_->value(); }
  // The picture pixel under view position x (y).
  int64_t PictureX(int x) const { return PictureAt(int64_t(x) + HPos(), zoom_); }
  int64_t PictureY(int y) const { return PictureAt(int64_t(y) + VPos(), zoom_); }
  // The continuous picture position under the middle of view pixel pos: where the mouse points at the
  // current zoom (at 1:1 the centre of the picture pixel under it).
  catalogue::PixelPoint PicturePoint(QPoint pos) const {
    return {(pos.x() + 0.5 + double(HPos())) / zoom_, (pos.y() + 0.5 + double(VPos())) / zoom_};
  }

  // The scroll ranges for a picture of this size at the current zoom; remembered for the zoom commands.
  void SetScrollRanges(int64_t pictureWidth, int64_t pictureHeight);
  // Where the view stands on its picture: each map keeps its own. A map shown first stands at the
  // picture's top-left corner at 1:1.
  struct Place {
    double zoom = 1;
    int64_t h = 0, v = 0;
  };
  Place CurrentPlace() const { return {zoom_, HPos(), VPos()}; }
  // A picture of this size shown at place, its zoom raised to what the picture allows; the scrollbars
  // move without echoes, the caller redraws.
  void ShowAt(int64_t pictureWidth, int64_t pictureHeight, const Place& place);
  // The visible part of the picture at the current zoom becomes the view's picture.
  void Render(const image::WorkingBitmap& bitmap, QRgb background);
  // A new picture was loaded: its reduced copies are made again when first needed.
  void ForgetReducedCopies();
  // A new picture was loaded and its reduced copies made beside it (none: made when first needed).
  void TakeReducedCopies(ReducedCopies copies) { copies_ = std::move(copies); }
  // Centres the marker of a slot on its picture pixel and shows it, or hides it.
  void PlaceMarker(int slot, int32_t pixelX, int32_t pixelY, bool active);
  // The lens for the cursor at view (x, y): the pixels around it as the view shows them at 1:1,
  // markers included.
  QImage LensPicture(const image::WorkingBitmap& bitmap, int x, int y, QRgb background) const;
  // Scrolls so that the picture pixel is in the middle when it lies outside the view.
  void Reveal(int32_t pixelX, int32_t pixelY);

  // Zoom commands (also the context menu's and the keys'); anchor is the view position that keeps its
  // picture point.
  void ZoomFit();
  void ZoomOneToOne();
  void ZoomIn(QPoint anchor);
  void ZoomOut(QPoint anchor);
  void SetZoom(double zoom, QPoint anchor);

  QAction* zoomFitAction;
  QAction* zoomOneToOneAction;
  QAction* zoomInAction;
  QAction* zoomOutAction;

 signals:
  // The zoom changed: the window redraws (scroll changes come through the scrollbars).
  void ZoomChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ScrollTo(int64_t h, int64_t v);
  QPoint Centre() const { return QPoint(width() / 2, height() / 2); }
  QAction* MakeAction(const char* name, const QString& text, const QList<QKeySequence>& keys);

  QScrollBar* vertical_ = nullptr;
  QScrollBar* horizontal_ = nullptr;
  ImageWidget* lens_ = nullptr;
  std::array<ImageWidget*, PointSlots> markers_{};
  struct Marked {
    int32_t x = 0, y = 0;
    bool active = false;
  };
  std::array<Marked, PointSlots> marked_{};
  double zoom_ = 1;
  int64_t pictureWidth_ = 0, pictureHeight_ = 0;
  ReducedCopies copies_;
  QPoint menuAnchor_;
  bool fromMenu_ = false;
};

}  // namespace karovel::ui
