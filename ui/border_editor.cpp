/*
 * Keeps a map border as picture corners and edits it through an event filter on the image view.
 * While drawing, DrawingEvent collects clicked corners in drawn_ and EndDrawing hands them to
 * Changed; otherwise DragEvent moves the border_ corner picked by CornerAt and reports the border
 * on release. paintEvent draws drawn_ plus the cursor while drawing, else border_. ShowNoMap
 * resets all of this state, and ShowBorder runs it first so that a drawing in progress ends with
 * DrawingChanged(false).
 */
#include "ui/border_editor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace karovel::ui {

namespace {

// Only a bare Escape, Return or Enter counts; the keypad flag is ignored so that the keypad's
// Enter works, and any other modifier leaves the key to the window.
bool DrawingKey(const QKeyEvent* key) {
  if (key->modifiers() & ~Qt::KeypadModifier) return false;
  return key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// The event as the mouse event or the key event it is, else nullptr.
const QMouseEvent* AsMouse(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      return static_cast<const QMouseEvent*>(event);
    default:
      return nullptr;
  }
}

QKeyEvent* AsKey(QEvent* event) {
  // ShortcutOverride events are key events too; taking them lets the filter claim Enter and Escape
  // before a window shortcut does.
  const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
  return key ? static_cast<QKeyEvent*>(event) : nullptr;
}

}  // namespace

BorderEditor::BorderEditor(ImageView* view) : QWidget(view), view_(view) {
  // Over the view's picture, under the markers and the lens; the mouse goes through to the view.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(view->rect());
  view->installEventFilter(this);
}

void BorderEditor::ShowBorder(std::vector<catalogue::PixelPoint> border) {
  ShowNoMap();
  border_ = std::move(border);
  mapShown_ = true;
}

void BorderEditor::ShowNoMap() {
  // Read before the reset, so DrawingChanged(false) is emitted only when a drawing was in fact
  // interrupted.
  const bool wasDrawing = drawing_;
  mapShown_ = false;
  border_.clear();
  drawing_ = false;
  drawn_.clear();
  cursor_.reset();
  dragged_ = -1;
  update();
  if (wasDrawing) emit DrawingChanged(false);
}

bool BorderEditor::StartDrawing() {
  if (!mapShown_) return false;
  drawing_ = true;
  drawn_.clear();
  cursor_.reset();
  dragged_ = -1;
  view_->setFocus(Qt::OtherFocusReason);  // Enter and Escape go to the view
  update();
  emit DrawingChanged(true);
  return true;
}

void BorderEditor::EndDrawing(bool keep) {
  // Moved into a local before the signals, so a slot that starts a new drawing or shows a border
  // cannot disturb the corners being reported.
  std::vector<catalogue::PixelPoint> corners = std::move(drawn_);
  drawn_.clear();
  drawing_ = false;
  cursor_.reset();
  update();
  emit DrawingChanged(false);
  if (keep) emit Changed(corners);
}

catalogue::PixelPoint BorderEditor::CornerFor(const QMouseEvent* mouse) const {
  const catalogue::PixelPoint at = view_->PicturePoint(mouse->pos());
  // Snapping needs both Shift and a snap function; a snap that answers nothing leaves the point
  // under the mouse.
  if (snap && (mouse->modifiers() & Qt::ShiftModifier))
    if (const std::optional<catalogue::PixelPoint> snapped = snap(at)) return *snapped;
  return at;
}

int BorderEditor::CornerAt(QPoint viewPos) const {
  int found = -1;
  double nearest = 0;
  for (size_t i = 0; i < border_.size(); ++i) {
    const QPointF c =
        ViewPosition(border_[i], view_->HPos(), view_->VPos(), view_->Zoom()) - QPointF(0.5, 0.5);
    const double dx = std::fabs(c.x() - viewPos.x()), dy = std::fabs(c.y() - viewPos.y());
    // A corner counts as hit when the position lies within BorderHandle / 2 + 1 view pixels of it
    // on both axes; of several hits the one with the smallest dx + dy wins.
    if (dx > BorderHandle / 2 + 1 || dy > BorderHandle / 2 + 1) continue;
    if (found < 0 || dx + dy < nearest) found = int(i), nearest = dx + dy;
  }
  return found;
}

bool BorderEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_) return false;
  if (event->type() == QEvent::Resize) setGeometry(view_->rect());
  // The resize is followed before this check so the overlay keeps covering the view; with no map
  // shown every event reaches the view untouched.
  if (!mapShown_) return false;
  return drawing_ ? DrawingEvent(event) : DragEvent(event);
}

bool BorderEditor::DrawingEvent(QEvent* event) {
  const QMouseEvent* mouse = AsMouse(event);
  const QKeyEvent* key = AsKey(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (mouse->button() == Qt::LeftButton) {
        const catalogue::PixelPoint corner = CornerFor(mouse);
        // The first click of a double click on the last corner adds it once.
        if (drawn_.empty() || drawn_.back() != corner) drawn_.push_back(corner);
        update();
      }
      return true;  // no point, no drag of the picture
    case QEvent::MouseButtonDblClick:
      // A double click with fewer than three corners is swallowed and the drawing goes on.
      if (mouse->button() == Qt::LeftButton && drawn_.size() >= 3) EndDrawing(true);
      return true;
    case QEvent::MouseButtonRelease:
      return true;
    case QEvent::MouseMove:
      cursor_ = mouse->pos();
      update();
      return mouse->buttons() != Qt::NoButton;  // the read-out and the lens follow a free cursor
    case QEvent::ShortcutOverride:
      // Enter and Escape belong to the drawing, not to a command of the window.
      if (!DrawingKey(key)) return false;
      event->accept();
      return true;
    case QEvent::KeyPress:
      if (!DrawingKey(key)) return false;
      // Escape discards the drawing; Return or Enter closes it only from three corners on,
      // otherwise the key is eaten and drawing continues.
      if (key->key() == Qt::Key_Escape)
        EndDrawing(false);
      else if (drawn_.size() >= 3)
        EndDrawing(true);
      return true;
    default:
      return false;
  }
}

bool BorderEditor::DragEvent(QEvent* event) {
  const QMouseEvent* mouse = AsMouse(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // A press away from every corner sets dragged_ to -1, so the moves that follow fall through
      // to the view.
      if (mouse->button() == Qt::LeftButton) dragged_ = CornerAt(mouse->pos());
      moved_ = false;
      return false;  // the view still takes the press: a double click on a corner places a point
    case QEvent::MouseMove:
      if (dragged_ < 0 || !(mouse->buttons() & Qt::LeftButton)) return false;
      if (const catalogue::PixelPoint to = view_->PicturePoint(mouse->pos());
          to != border_[size_t(dragged_)]) {
        border_[size_t(dragged_)] = to;
        moved_ = true;
        update();
      }
      return true;  // the corner moves, not the picture
    case QEvent::MouseButtonRelease: {
      if (dragged_ < 0) return false;
      // Snapping only after a real move keeps a plain click on a corner from jumping it to a snap
      // point.
      if (moved_) border_[size_t(dragged_)] = CornerFor(mouse);
      dragged_ = -1;
      // Copied before emitting, since a slot taking the border by reference may call ShowBorder
      // and replace border_.
      const std::vector<catalogue::PixelPoint> border = border_;
      if (moved_) emit Changed(border);
      return true;
    }
    default:
      return false;
  }
}

void BorderEditor::paintEvent(QPaintEvent*) {
  if (!mapShown_) return;
  std::vector<QPointF> corners;
  for (const catalogue::PixelPoint& c : drawing_ ? drawn_ : border_)
    corners.push_back(ViewPosition(c, view_->HPos(), view_->VPos(), view_->Zoom()));
  // The cursor is appended as a rubber band from the last corner, and only once a first corner
  // exists.
  if (drawing_ && cursor_ && !drawn_.empty()) corners.push_back(QPointF(*cursor_) + QPointF(0.5, 0.5));
  QPainter painter(this);
  DrawBorder(painter, corners, !drawing_);
}

}  // namespace karovel::ui
