#pragma once
// The image view at the left of the window: the picture with its two scrollbars, zoom, dragging, the lens,
// the point markers, the overview drawing and the cursor read-out. It shows the document's working bitmap
// and the selected map's points and keeps each map's own zoom and scroll; what the window must follow (the
// cursor read, a pixel double-clicked, the overview left) it says through its signals.
#include <QObject>
#include <QScrollBar>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/map_document.h"
#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "ui/image_view.h"
#include "ui/overview_render.h"

namespace karovel::app {

// The view's widgets (objectName = member name).
struct ViewWidgets {
  ui::ImageView* Image1 = nullptr;
  QScrollBar* SCScrollbar1 = nullptr;  // vertical: vPos
  ui::ImageWidget* Image2 = nullptr;   // the lens
  std::array<ui::ImageWidget*, catalogue::MaxReferencePoints> markers{};
  QScrollBar* SCScrollbar2 = nullptr;  // horizontal, in the lower strip: hPos
};

class ViewPanel : public QObject {
  Q_OBJECT
 public:
  // The picture, its vertical scrollbar, the lens and the markers go on frame, the horizontal scrollbar on
  // strip. The read-out shows latitude and longitude, in the document's coordinate format, only while the
  // list's current map is calibrated.
  ViewPanel(MapDocument& document, MessageSink& messages, QWidget* frame, QWidget* strip);

  const ViewWidgets& Widgets() const { return w_; }
  // Whether the view shows the drawing of all maps, and where that drawing went.
  bool InOverview() const { return overview_.has_value(); }
  const std::optional<ui::OverviewGeometry>& Overview() const { return overview_; }
  // The view shows a map's picture (not the overview, not an empty view); the document keeps it too.
  bool ShowsMap() const { return w_.Image1->HasPicture() && !overview_; }

  // The visible part of the working bitmap drawn again, with the selected map's markers.
  void Redraw();
  // A point's marker follows its pixel and box, when map is the one shown.
  void PlaceMarker(int map, int point);
  // Scrolls picture pixel (x, y) into the middle when it lies outside the view (not in the overview).
  void Reveal(int32_t x, int32_t y);
  // The working bitmap, the picture of map slot, shown where that map's view stood last (a map shown
  // first: its top-left corner at 1:1).
  void ShowMap(int slot);
  // The view empty: no picture, markers or lens; the place of the map it showed is kept.
  void Blank();
  // The working bitmap is gone: its reduced copies are made again for the next.
  void ForgetPicture() { w_.Image1->ForgetReducedCopies(); }
  // The drawing of all maps, laid out by geometry, until the next press on the view.
  void ShowOverview(const ui::OverviewGeometry& geometry, QImage drawing);
  // Map slot was removed: the places of the maps below move up with them. ForgetPlaces: every map's goes
  // and the view returns to the corner.
  void MapRemoved(int slot);
  void ForgetPlaces();

 signals:
  // The cursor's picture pixel, and its latitude and longitude (empty for a map not calibrated).
  void CursorRead(const QString& x, const QString& y, const QString& latitude, const QString& longitude);
  void PixelDoubleClicked(int32_t x, int32_t y);  // the picture pixel of the press that began it
  void OverviewLeft();                            // a press on the overview ends it

 private:
  void Build(QWidget* frame, QWidget* strip);
  void Run(const std::function<void()>& handler);
  void MouseDown(int x, int y);
  void MouseMove(Qt::MouseButtons buttons, int x, int y);
  void ReadCursor(int x, int y);
  QRgb Background() const;  // the window's background, shown where the picture ends
  void KeepPlace();         // the place of the map shown is kept; it shows none then
  void SayOnView() { document_.SetMapOnView(ShowsMap()); }  // after the picture or the overview changed

  MapDocument& document_;
  MessageSink& messages_;
  ViewWidgets w_;
  int32_t pressX_ = 0, pressY_ = 0, pressH_ = 0, pressV_ = 0;
  std::optional<ui::OverviewGeometry> overview_;
  // Each map's place, by slot, and the slot whose picture the view shows (-1: none).
  std::array<std::optional<ui::ImageView::Place>, catalogue::MaxMaps> places_{};
  int placedMap_ = -1;
};

}  // namespace karovel::app
