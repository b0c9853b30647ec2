/*
 * Paints the crossing marks over the image view, resizing itself to the view through an event
 * filter that never consumes events. The marks are repainted when replaced, and are hidden when
 * the view has no picture or showsTheirPicture reports that another picture is shown.
 */
#include "ui/crossing_overlay.h"

#include <QEvent>
#include <QPainter>

#include "ui/view_render.h"

namespace karovel::ui {

CrossingOverlay::CrossingOverlay(ImageView* view) : QWidget(view), view_(view) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(view->rect());
  view->installEventFilter(this);
}

void CrossingOverlay::ShowMarks(std::vector<CrossingMark> marks) {
  marks_ = std::move(marks);
  update();
}

bool CrossingOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::Resize) setGeometry(view_->rect());
  return false;
}

void CrossingOverlay::paintEvent(QPaintEvent*) {
  if (marks_.empty() || !view_->HasPicture() || (showsTheirPicture && !showsTheirPicture())) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  // Marks up to 8 pixels outside still count as shown, so a ring of radius 5 that is partly in
  // view is still drawn.
  const QRectF shown = QRectF(rect()).adjusted(-8, -8, 8, 8);
  for (const bool worst : {false, true}) {  // the worst drawn last, over their neighbours
    painter.setPen(QPen(worst ? QColor(220, 0, 0) : QColor(0, 160, 255), worst ? 2.0 : 1.5));
    for (const CrossingMark& m : marks_) {
      if (m.worst != worst) continue;
      const QPointF at = ViewPosition(m.at, view_->HPos(), view_->VPos(), view_->Zoom());
      if (!shown.contains(at)) continue;
      painter.drawEllipse(at, 5.0, 5.0);
      painter.drawPoint(at);
    }
  }
}

}  // namespace karovel::ui
