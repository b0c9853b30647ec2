/*
 * Keeps a label inside the menu bar, right of its last visible item, showing the last job line
 * shortened in the middle to the width left. It is placed again whenever the bar resizes or lays
 * out.
 */
#include "ui/job_line.h"

#include <QAction>
#include <QEvent>
#include <QMenuBar>
#include <algorithm>

namespace karovel::ui {

namespace {

constexpr int Margin = 12;  // from the last item and from the window's right edge

}  // namespace

JobLine::JobLine(QMenuBar* bar) : QLabel(bar), bar_(bar) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bar->installEventFilter(this);
  hide();
}

void JobLine::ShowLine(const QString& text) {
  line_ = text;
  setToolTip(text);
  setAccessibleName(text);
  Place();
  show();
  raise();
}

bool JobLine::eventFilter(QObject* watched, QEvent* event) {
  // A relayout can move or hide menu items. The event still goes on to the bar.
  if (watched == bar_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) Place();
  return QLabel::eventFilter(watched, event);
}

void JobLine::Place() {
  int left = 0;
  for (QAction* action : bar_->actions())
    if (action->isVisible()) left = std::max(left, bar_->actionGeometry(action).right() + 1);
  // When items fill the bar the width is 0, so the label is empty rather than given a negative
  // width.
  const int width = std::max(0, bar_->width() - left - 2 * Margin);
  setGeometry(left + Margin, 0, width, bar_->height());
  setText(fontMetrics().elidedText(line_, Qt::ElideMiddle, width));
}

}  // namespace karovel::ui
