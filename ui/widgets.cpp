/*
 * Implements the main window's small widgets. There is a picture widget that reports the mouse in
 * its own pixels, a status bar of fixed-width labels, and a tab bar that signals only tab changes
 * made by the user and draws each number over its icon. TabControl wraps that bar, RadioGroup
 * tracks one item index, and builders make named dividers and labels. ClickTabBar's Clicked drives
 * TabControl::Change, and the button group's toggles drive RadioGroup::Click. Child widgets are
 * created with their owner as parent.
 */
#include "ui/widgets.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QVBoxLayout>

namespace karovel::ui {

ImageWidget::ImageWidget(QWidget* parent) : QWidget(parent) {
  // MouseMove is raised with no button held as well.
  setMouseTracking(true);
  // Not opaque: paintEvent leaves uncovered areas unpainted, or everything when there is no
  // picture.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ImageWidget::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void ImageWidget::ClearPicture() {
  picture_ = QImage();
  update();
}

void ImageWidget::paintEvent(QPaintEvent*) {
  // Without a picture, nothing is drawn.
  if (picture_.isNull()) return;
  QPainter painter(this);
  if (stretch)
    painter.drawImage(rect(), picture_);
  else
    painter.drawImage(0, 0, picture_);
}

// button is the one pressed, while MouseMove below passes the whole set of held buttons.
void ImageWidget::mousePressEvent(QMouseEvent* event) {
  emit MouseDown(event->button(), event->pos().x(), event->pos().y());
}

void ImageWidget::mouseMoveEvent(QMouseEvent* event) {
  emit MouseMove(event->buttons(), event->pos().x(), event->pos().y());
}

void ImageWidget::mouseDoubleClickEvent(QMouseEvent*) { emit DblClick(); }

// Panel indices follow the order of panelWidths, each label fixed to its width.
StatusBar::StatusBar(std::vector<int> panelWidths, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const int width : panelWidths) {
    auto* panel = new QLabel(this);
    panel->setFrameShape(QFrame::NoFrame);  // flat bevel
    panel->setContentsMargins(2, 0, 2, 0);
    panel->setTextFormat(Qt::PlainText);
    panel->setForegroundRole(QPalette::ToolTipText);
    panel->setFixedWidth(width);
    layout->addWidget(panel);
    panels_.push_back(panel);
  }
  layout->addStretch(1);  // the bar's width beyond its panels stays empty
}

// Out-of-range indices give an empty string here and are ignored by SetPanelText.
QString StatusBar::PanelText(int panel) const {
  if (panel < 0 || panel >= PanelCount()) return {};
  return panels_[size_t(panel)]->text();
}

void StatusBar::SetPanelText(int panel, const QString& text) {
  if (panel < 0 || panel >= PanelCount()) return;
  panels_[size_t(panel)]->setText(text);
}

// Every tab gets tabWidth whatever its text; the height may be capped but is never raised.
QSize ClickTabBar::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  size.setWidth(tabWidth);
  size.setHeight(std::min(size.height(), maximumTabHeight));
  return size;
}

void ClickTabBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  if (drawBase()) {
    QStyleOptionTabBarBase base;
    base.initFrom(this);
    base.shape = shape();
    base.tabBarRect = rect();
    // The current tab's rect is passed so the style can draw the base in relation to that tab.
    base.selectedTabRect = tabRect(currentIndex());
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    // The base is an overlap-high strip along the bar's bottom edge.
    base.rect = QRect(0, height() - overlap, width(), overlap);
    painter.drawPrimitive(QStyle::PE_FrameTabBarBase, base);
  }
  // A 30-pixel tab has no room for an icon beside its number: the number goes over the icon's right
  // edge, where the icons leave space. The current tab is drawn last, over its neighbours.
  std::vector<int> order;
  for (int i = 0; i < count(); ++i)
    if (i != currentIndex()) order.push_back(i);
  if (currentIndex() >= 0) order.push_back(currentIndex());
  for (const int i : order) {
    QStyleOptionTab tab;
    initStyleOption(&tab, i);
    painter.drawControl(QStyle::CE_TabBarTabShape, tab);
    QRect content = tab.rect;
    // Non-current tabs are drawn lowered by the style, so their icon and number follow that shift.
    if (i != currentIndex())
      content.translate(0, style()->pixelMetric(QStyle::PM_TabBarTabShiftVertical, &tab, this));
    const QSize icon = iconSize();
    tabIcon(i).paint(&painter,
                     QRect(QPoint(content.left() + 1, content.center().y() - icon.height() / 2 + 1), icon));
    painter.setPen(palette().color(QPalette::WindowText));
    // The number is right-aligned, 3 pixels in from the tab's edge.
    painter.drawText(content.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, tabText(i));
  }
}

// Only a change of index caused by this input raises Clicked: clicking the current tab, or
// setCurrentIndex from code, raises nothing.
void ClickTabBar::mousePressEvent(QMouseEvent* event) {
  const int before = currentIndex();
  QTabBar::mousePressEvent(event);
  if (currentIndex() != before) emit Clicked();
}

void ClickTabBar::keyPressEvent(QKeyEvent* event) {
  const int before = currentIndex();
  QTabBar::keyPressEvent(event);
  if (currentIndex() != before) emit Clicked();
}

void ClickTabBar::wheelEvent(QWheelEvent* event) {
  const int before = currentIndex();
  QTabBar::wheelEvent(event);
  if (currentIndex() != before) emit Clicked();
}

TabControl::TabControl(QWidget* parent) : QWidget(parent), tabs_(new ClickTabBar(this)) {
  tabs_->setDrawBase(true);
  // No expanding, scroll buttons or eliding, so each tab keeps its fixed width.
  tabs_->setExpanding(false);
  tabs_->setUsesScrollButtons(false);
  tabs_->setElideMode(Qt::ElideNone);
  tabs_->setIconSize(QSize(25, 25));
  connect(tabs_, &ClickTabBar::Clicked, this, &TabControl::Change);
}

void TabControl::AddTab(const QString& caption, const QIcon& icon) {
  tabs_->addTab(icon, caption);
  // The strip is resized to the control's width and its own preferred height.
  tabs_->resize(width(), tabs_->sizeHint().height());
}

void TabControl::ClearTabs() {
  while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
}

void TabControl::resizeEvent(QResizeEvent*) { tabs_->setGeometry(0, 0, width(), tabs_->sizeHint().height()); }

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 2, 4, 2);
  layout->setSpacing(0);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    // Button ids equal item indices, so group_->id gives the index.
    group_->addButton(button, i);
    layout->addWidget(button);
    buttons_.push_back(button);
  }
  connect(group_, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
          [this](QAbstractButton* button, bool checked) {
            // buttonToggled also fires for the button being unchecked. Only the checked one
            // counts, and an unchanged index raises no second Click.
            if (!checked) return;
            const int index = group_->id(button);
            if (index == itemIndex_) return;
            itemIndex_ = index;
            emit Click();
          });
}

void RadioGroup::SetItemIndex(int index) {
  if (index < 0 || index >= ItemCount()) {
    if (itemIndex_ < 0) return;
    // An exclusive group will not leave every button unchecked, so exclusivity is lifted while the
    // checked one is cleared.
    group_->setExclusive(false);
    buttons_[size_t(itemIndex_)]->setChecked(false);
    group_->setExclusive(true);
    itemIndex_ = -1;
    emit Click();
    return;
  }
  // Checking the button reaches the lambda above, which stores the index and raises Click; an
  // index already checked toggles nothing and raises nothing.
  buttons_[size_t(index)]->setChecked(true);
}

QFrame* Divider(QWidget* parent, const char* name, int x, int y, int width) {
  auto* line = Named(new QFrame(parent), name);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  // A 2-pixel-high sunken horizontal line.
  line->setGeometry(x, y, width, 2);
  return line;
}

QLabel* TextLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = Named(new QLabel(text, parent), name);
  label->move(x, y);
  // The label is sized to fit its text.
  label->adjustSize();
  return label;
}

bool EndsEdit(const QEvent* event) {
  if (event->type() == QEvent::FocusOut)
    return static_cast<const QFocusEvent*>(event)->reason() != Qt::PopupFocusReason;
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  // Both the main Return key and the keypad Enter end the edit.
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace karovel::ui
