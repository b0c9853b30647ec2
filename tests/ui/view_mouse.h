#pragma once
// The view's mouse for window tests and benchmarks: real mouse events sent to the view widget.
#include <QCoreApplication>
#include <QMouseEvent>

#include "ui/image_view.h"

namespace karovel::testing {

// The view's mouse as the user works it, at view position (x, y): a press of the left button, a move
// with buttons held, and the double click that follows the last press.
class ViewMouse {
 public:
  explicit ViewMouse(ui::ImageView* view) : view_(view) {}
  void Press(int x, int y) {
    lastPress_ = QPoint(x, y);
    Send(QEvent::MouseButtonPress, lastPress_, Qt::LeftButton, Qt::LeftButton);
  }
  void Move(Qt::MouseButtons buttons, int x, int y) {
    Send(QEvent::MouseMove, QPoint(x, y), Qt::NoButton, buttons);
  }
  void DoubleClick() { Send(QEvent::MouseButtonDblClick, lastPress_, Qt::LeftButton, Qt::LeftButton); }

 private:
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(view_->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view_, &event);
  }
  ui::ImageView* view_;
  QPoint lastPress_;
};

}  // namespace karovel::testing
