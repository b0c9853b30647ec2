#pragma once
// The map's border on the image view: shown over the picture, drawn anew corner by corner, its corners
// dragged. It lies over the view as a child that lets the mouse through, and takes the view's mouse and
// keys (through an event filter) only while a border is being drawn or a corner dragged; otherwise the
// view's clicks, double clicks and drags reach the window as before. It changes no map: the window
// stores what Changed says and shows the stored border again.
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "ui/image_view.h"

class QMouseEvent;

namespace karovel::ui {

class BorderEditor : public QWidget {
  Q_OBJECT
 public:
  explicit BorderEditor(ImageView* view);

  // The view shows a map with this border (empty: none). A drawing in progress ends.
  void ShowBorder(std::vector<catalogue::PixelPoint> border);
  // The view shows no map: nothing is drawn or taken.
  void ShowNoMap();
  // Starts drawing a new border on the map shown: each click adds a corner where the mouse points at
  // the view's zoom (ImageView::PicturePoint), a double click or Enter closes it once it has three corners,
  // Escape leaves the border as it was. False when no map is shown.
  bool StartDrawing();
  bool Drawing() const { return drawing_; }
  // Where a corner placed or dropped with Shift held goes instead of where the mouse points: the
  // neatline's corner or the grid crossing near it (nothing: where the mouse points).
  std::function<std::optional<catalogue::PixelPoint>(catalogue::PixelPoint)> snap;
  const std::vector<catalogue::PixelPoint>& Border() const { return border_; }
  const std::vector<catalogue::PixelPoint>& DrawnCorners() const { return drawn_; }

 signals:
  // A border was closed or a corner dragged: the border as the user left it.
  void Changed(const std::vector<catalogue::PixelPoint>& border);
  // A drawing started (true) or ended, however it ended.
  void DrawingChanged(bool drawing);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool DrawingEvent(QEvent* event);
  bool DragEvent(QEvent* event);
  void EndDrawing(bool keep);
  int CornerAt(QPoint viewPos) const;
  catalogue::PixelPoint CornerFor(
      const QMouseEvent* mouse) const;  // the corner whose square holds the position, or -1

  ImageView* view_;
  bool mapShown_ = false;
  std::vector<catalogue::PixelPoint> border_;
  bool drawing_ = false;
  std::vector<catalogue::PixelPoint> drawn_;
  std::optional<QPoint> cursor_;  // while drawing: where the next corner would go
  int dragged_ = -1;              // the corner being dragged
  bool moved_ = false;            // it left its place during this drag
};

}  // namespace karovel::ui
