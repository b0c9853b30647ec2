// The point panel: its widgets, the point edits, the format switch, Calibrate and Remove, the residual
// line, undo and redo of the points, and the Reference Points window.
#include "app/point_panel.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "catalogue/coordinate_format.h"
#include "catalogue/residuals.h"
#include "catalogue/typed_coordinate.h"
#include "ui/error_display.h"
#include "ui/point_table.h"
#include "ui/view_render.h"

namespace karovel::app {

using ui::Named;
using ui::TextLabel;

namespace {

// The lines of text, each broken at spaces where it is wider than width.
QStringList Wrapped(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList out;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    QString row;
    for (const QString& word : line.split(QLatin1Char(' '))) {
      const QString longer = row.isEmpty() ? word : row + QLatin1Char(' ') + word;
      if (!row.isEmpty() && metrics.horizontalAdvance(longer) > width) {
        out << row;
        row = word;
      } else {
        row = longer;
      }
    }
    out << row;
  }
  return out;
}

// Shows text in the label in the largest font, from 10 pixels down to 6, in which its lines, broken at
// spaces, fit; lines still too wide at 6 pixels are cut short with an ellipsis and the whole text is
// the tooltip. The accessible name keeps the text unbroken.
void ShowFitted(QLabel* label, const QString& text) {
  QFont font = label->font();
  QStringList lines;
  bool fits = false;
  for (int pixels = 10; pixels >= 6 && !fits; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    lines = Wrapped(text, metrics, label->width());
    fits = int(lines.size()) * metrics.lineSpacing() <= label->height();
    for (const QString& line : lines) fits = fits && metrics.horizontalAdvance(line) <= label->width();
  }
  label->setFont(font);
  QStringList shown;
  const QFontMetrics metrics(font);
  for (const QString& line : lines) shown << metrics.elidedText(line, Qt::ElideRight, label->width());
  label->setText(shown.join(QLatin1Char('\n')));
  label->setToolTip(fits ? QString() : text);
  label->setAccessibleName(text);
}

}  // namespace

PointPanel::PointPanel(MapDocument& document, MessageSink& messages, QWidget* parent)
    : QObject(parent), document_(document), messages_(messages) {
  Build(parent);
  BuildTabs();
  Wire();
  document_.SetCoordinateFormat(w_.SCRadioGroup1->ItemIndex());
}

void PointPanel::Build(QWidget* parent) {
  w_.SCTabControl1 = Named(new ui::TabControl(parent), "SCTabControl1");
  QWidget* tabs = w_.SCTabControl1;
  w_.Label1 = TextLabel(tabs, "Label1", QStringLiteral("X"), 8, 35);
  w_.SCMaskEdit3 = Named(new QLineEdit(tabs), "SCMaskEdit3");
  w_.SCMaskEdit3->setGeometry(24, 32, 56, 19);
  w_.Label2 = TextLabel(tabs, "Label2", QStringLiteral("Y"), 88, 35);
  w_.SCMaskEdit4 = Named(new QLineEdit(tabs), "SCMaskEdit4");
  w_.SCMaskEdit4->setGeometry(104, 32, 56, 19);
  w_.SCCheckbox1 = Named(new QCheckBox(tabs), "SCCheckbox1");
  w_.SCCheckbox1->setGeometry(176, 32, 17, 17);
  w_.SCRadioGroup1 =
      Named(new ui::RadioGroup(QStringLiteral("Reference Format"),
                               {QStringLiteral("0.00 Deg"), QStringLiteral("00 Deg, 00.0000 Min"),
                                QStringLiteral("00 Deg 00 Min 00.00 Sec")},
                               tabs),
            "SCRadioGroup1");
  w_.SCRadioGroup1->setGeometry(8, 61, 185, 73);
  w_.Label3 = TextLabel(tabs, "Label3", QStringLiteral("Latitude"), 8, 136);
  w_.SCMaskEdit1 = Named(new QLineEdit(tabs), "SCMaskEdit1");
  w_.SCMaskEdit1->setGeometry(8, 150, 124,
                              19);  // up to the hemisphere box: room for degrees, minutes, seconds
  QFont nine = w_.SCMaskEdit1->font();
  nine.setPointSize(9);
  w_.SCMaskEdit1->setFont(nine);
  w_.SCCombobox1 = Named(new QComboBox(tabs), "SCCombobox1");
  w_.SCCombobox1->addItems({QStringLiteral("N"), QStringLiteral("S")});
  w_.SCCombobox1->setGeometry(136, 150, 49, 19);
  w_.Label4 = TextLabel(tabs, "Label4", QStringLiteral("Longitude"), 8, 168);
  w_.SCMaskEdit2 = Named(new QLineEdit(tabs), "SCMaskEdit2");
  w_.SCMaskEdit2->setGeometry(8, 182, 124, 19);
  w_.SCCombobox2 = Named(new QComboBox(tabs), "SCCombobox2");
  w_.SCCombobox2->addItems({QStringLiteral("E"), QStringLiteral("W")});
  w_.SCCombobox2->setGeometry(136, 182, 49, 19);
  w_.Divider3 = ui::Divider(tabs, "Divider3", 8, 214, 185);
  w_.SCButton1 = Named(new QPushButton(QStringLiteral("Calibrate"), tabs), "SCButton1");
  w_.SCButton1->setGeometry(8, 232, 72, 25);
  w_.SCButton1->setToolTip(QStringLiteral("Calibrate (F9)"));  // a button, not a menu item
  w_.SCButton2 = Named(new QPushButton(QStringLiteral("Remove"), tabs), "SCButton2");
  w_.SCButton2->setGeometry(104, 232, 72, 25);
  w_.ResidualLabel = Named(new QLabel(tabs), "ResidualLabel");
  // The free strip below the two buttons: no widget of the panel moves for it.
  w_.ResidualLabel->setGeometry(8, 259, 189, 26);
  w_.ResidualLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void PointPanel::BuildTabs() {
  icons_.clear();
  w_.SCTabControl1->ClearTabs();
  w_.SCTabControl1->Tabs()->setIconSize(QSize(ui::TabIconSize, ui::TabIconSize));
  for (int i = 0; i < catalogue::MaxReferencePoints; ++i) {
    icons_.push_back(QIcon(QPixmap::fromImage(ui::TabIconImage(i))));
    w_.SCTabControl1->AddTab(QString::number(i + 1), icons_.back());
  }
}

void PointPanel::Run(const std::function<void()>& handler) { ui::RunCommand(messages_, handler); }

void PointPanel::Wire() {
  const auto slot = [this](void (PointPanel::*handler)()) {
    return [this, handler] { Run([this, handler] { (this->*handler)(); }); };
  };
  const auto slotOf = [this](void (PointPanel::*handler)(bool), bool which) {
    return [this, handler, which] { Run([this, handler, which] { (this->*handler)(which); }); };
  };
  connect(w_.SCTabControl1, &ui::TabControl::Change, this, slot(&PointPanel::TabChanged));
  // The document keeps the format before anything shows it in the new one.
  connect(w_.SCRadioGroup1, &ui::RadioGroup::Click, this,
          [this] { document_.SetCoordinateFormat(w_.SCRadioGroup1->ItemIndex()); });
  connect(w_.SCRadioGroup1, &ui::RadioGroup::Click, this, slot(&PointPanel::FormatClicked));
  connect(w_.SCMaskEdit1, &QLineEdit::textChanged, this, slotOf(&PointPanel::CoordinateChanged, false));
  connect(w_.SCMaskEdit2, &QLineEdit::textChanged, this, slotOf(&PointPanel::CoordinateChanged, true));
  connect(w_.SCMaskEdit3, &QLineEdit::textChanged, this, slotOf(&PointPanel::PixelChanged, false));
  connect(w_.SCMaskEdit4, &QLineEdit::textChanged, this, slotOf(&PointPanel::PixelChanged, true));
  connect(w_.SCCombobox1, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          slotOf(&PointPanel::HemisphereChanged, false));
  connect(w_.SCCombobox2, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          slotOf(&PointPanel::HemisphereChanged, true));
  connect(w_.SCCheckbox1, &QCheckBox::toggled, this, slot(&PointPanel::ActiveClicked));
  connect(w_.SCButton1, &QPushButton::clicked, this, slot(&PointPanel::CalibrateClicked));
  connect(w_.SCButton2, &QPushButton::clicked, this, slot(&PointPanel::RemoveClicked));
  // A click on the box or a choice in a hemisphere box is a change of its own; the edits end theirs
  // when they lose the focus (eventFilter).
  connect(w_.SCCheckbox1, &QCheckBox::clicked, this, [this] { Run([this] { document_.CommitPoints(); }); });
  for (QComboBox* box : {w_.SCCombobox1, w_.SCCombobox2})
    connect(box, QOverload<int>::of(&QComboBox::activated), this,
            [this] { Run([this] { document_.CommitPoints(); }); });
  // The point edits end a change of the user when they lose the focus or take Enter; a file dropped on
  // them is for the window, not text for the edit.
  for (QLineEdit* edit : {w_.SCMaskEdit1, w_.SCMaskEdit2, w_.SCMaskEdit3, w_.SCMaskEdit4}) {
    edit->installEventFilter(this);
    edit->setAcceptDrops(false);
  }
  // Back from a dialog or another window, the edit that keeps the focus takes its next click as a first.
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { clickSelects_ = true; });
}

bool PointPanel::eventFilter(QObject* watched, QEvent* event) {
  // Only the four edits are watched.
  if (event->type() == QEvent::FocusIn && watched == w_.SCMaskEdit1) latitudeEntered_ = true;
  if (event->type() == QEvent::FocusIn && watched == w_.SCMaskEdit2) longitudeEntered_ = true;
  SelectOnFirstClick(static_cast<QLineEdit*>(watched), event);
  if (ui::EndsEdit(event)) Run([this] { FinishTyping(); });
  return QObject::eventFilter(watched, event);
}

void PointPanel::SelectOnFirstClick(QLineEdit* edit, const QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:  // by a click, Tab, a dialog or another window closed
      clickSelects_ = true;
      break;
    case QEvent::MouseButtonPress:
      // A click into a window that is not active may bring the focus only after its release.
      pressSelects_ = clickSelects_ || !edit->hasFocus() || !edit->isActiveWindow();
      clickSelects_ = false;
      break;
    case QEvent::MouseButtonRelease:
      // After the press has placed the cursor; a drag keeps what it selected. A window activated by the
      // click itself may give the focus between press and release.
      if ((pressSelects_ || clickSelects_) && !edit->hasSelectedText()) edit->selectAll();
      pressSelects_ = clickSelects_ = false;
      break;
    case QEvent::KeyPress:
      clickSelects_ = false;
      break;
    default:
      break;
  }
}

void PointPanel::FinishTyping() {
  if (filling_) return;
  ReadTypedCoordinate(false);
  ReadTypedCoordinate(true);
  if (shownMap_ >= 0) document_.CommitPoints(shownMap_);
}

int PointPanel::CurrentPoint() const { return w_.SCTabControl1->TabIndex(); }

int PointPanel::Format() const { return document_.CoordinateFormat(); }

void PointPanel::SetRunning(bool running) { w_.SCTabControl1->setEnabled(!running); }

void PointPanel::ShowPoint(int map, int point) {
  FinishTyping();  // the edits still show the point typed for
  if (map < 0 || map >= catalogue::MaxMaps || point < 0 || point >= catalogue::MaxReferencePoints) return;
  shownMap_ = map;
  shownPoint_ = point;
  const catalogue::ReferencePoint& p = document_.catalogue.points[size_t(map)][size_t(point)];
  w_.SCMaskEdit3->setText(QString::number(p.pixelX));
  w_.SCMaskEdit4->setText(QString::number(p.pixelY));
  ShowCoordinates(p.latitude, p.longitude);
  w_.SCCheckbox1->setChecked(p.active);
  ShowResidual();
}

void PointPanel::ShowPointQuietly(int map, int point) {
  FinishTyping();
  filling_ = true;
  ShowPoint(map, point);
  filling_ = false;
}

void PointPanel::ShowNone() {
  FinishTyping();
  shownMap_ = shownPoint_ = -1;
  filling_ = true;
  w_.SCCheckbox1->setChecked(false);
  w_.SCCombobox1->setCurrentIndex(0);
  w_.SCCombobox2->setCurrentIndex(0);
  w_.SCMaskEdit3->setText("0");
  w_.SCMaskEdit4->setText("0");
  ShowCoordinates(0, 0);
  filling_ = false;
  ShowResidual();
}

void PointPanel::Reset() {
  shownMap_ = shownPoint_ = -1;
  w_.SCRadioGroup1->SetItemIndex(0);
  filling_ = true;
  w_.SCCheckbox1->setChecked(false);
  ShowCoordinates(0, 0);
  filling_ = false;
}

void PointPanel::ShowCoordinates(double latitude, double longitude) {
  ShowLatitude(latitude);
  ShowLongitude(longitude);
}

void PointPanel::ShowLatitude(double latitude) {
  const catalogue::CoordinateText lat =
      catalogue::FormatLatitude(latitude, Format(), document_.catalogue.decimalSeparator);
  w_.SCCombobox1->setCurrentIndex(lat.hemisphereItem);
  w_.SCMaskEdit1->setText(QString::fromStdString(lat.text));
}

void PointPanel::ShowLongitude(double longitude) {
  const catalogue::CoordinateText lon =
      catalogue::FormatLongitude(longitude, Format(), document_.catalogue.decimalSeparator);
  w_.SCCombobox2->setCurrentIndex(lon.hemisphereItem);
  w_.SCMaskEdit2->setText(QString::fromStdString(lon.text));
}

catalogue::ReferencePoint* PointPanel::CurrentReferencePoint() {
  return document_.ShownPoint(CurrentPoint());
}

catalogue::ReferencePoint* PointPanel::TypedPoint() {
  if (shownPoint_ < 0 || shownPoint_ >= catalogue::MaxReferencePoints ||
      !document_.catalogue.HasMap(shownMap_ + 1))
    return nullptr;
  return &document_.catalogue.points[size_t(shownMap_)][size_t(shownPoint_)];
}

void PointPanel::TabChanged() {
  if (CurrentPoint() < 0) return;
  // A tab click takes no focus from an edit typed into, and the tab is current already: ShowPoint reads
  // what the edit holds for the point it was typed for.
  ShowPoint(document_.catalogue.selectedMap, CurrentPoint());
  document_.SyncPoints();
  emit PointChosen(CurrentPoint());
}

namespace {
bool ReadPixel(const QLineEdit* edit, int32_t& value) {
  bool ok = false;
  const int v = edit->text().trimmed().toInt(&ok, 10);
  if (ok) value = v;
  return ok;
}
}  // namespace

void PointPanel::PixelChanged(bool y) {
  catalogue::ReferencePoint* p = TypedPoint();
  if (filling_ || !p) return;
  int32_t& pixel = y ? p->pixelY : p->pixelX;
  const int32_t was = pixel;
  if (ReadPixel(y ? w_.SCMaskEdit4 : w_.SCMaskEdit3, pixel)) {
    // A pixel the user gives stands for its centre; the one shown again keeps its meaning.
    if (pixel != was) p->atCorner = false;
    emit MarkerMoved(shownMap_, shownPoint_);
  }
  ShowResidual();
}

// Text the program writes into an entered edit is stored as it changes; what the user types is read
// once, when the edit is left (ReadTypedCoordinate), so a half-typed value is never stored.
void PointPanel::CoordinateChanged(bool longitude) {
  catalogue::ReferencePoint* p = TypedPoint();
  const QLineEdit* edit = longitude ? w_.SCMaskEdit2 : w_.SCMaskEdit1;
  if (filling_ || !(longitude ? longitudeEntered_ : latitudeEntered_) || !p || edit->isModified()) return;
  const std::string text = edit->text().toStdString();
  const auto read = longitude ? catalogue::ReadLongitude(text, w_.SCCombobox2->currentIndex())
                              : catalogue::ReadLatitude(text, w_.SCCombobox1->currentIndex());
  if (read.degrees) (longitude ? p->longitude : p->latitude) = *read.degrees;
  ShowResidual();
}

void PointPanel::ReadTypedCoordinate(bool longitude) {
  QLineEdit* edit = longitude ? w_.SCMaskEdit2 : w_.SCMaskEdit1;
  if (filling_ || !edit->isModified()) return;
  catalogue::ReferencePoint* p = TypedPoint();
  const std::string text = edit->text().toStdString();
  const int hemisphere = (longitude ? w_.SCCombobox2 : w_.SCCombobox1)->currentIndex();
  const catalogue::TypedCoordinate read =
      longitude ? catalogue::ReadLongitude(text, hemisphere) : catalogue::ReadLatitude(text, hemisphere);
  if (p && read.degrees) {
    (longitude ? p->longitude : p->latitude) = *read.degrees;
    (longitude ? p->longitudeSixtyTyped : p->latitudeSixtyTyped) = false;
  }
  // Shown before the message: the box takes the focus, and the edit is no longer modified then.
  const double stored = p ? (longitude ? p->longitude : p->latitude) : 0;
  longitude ? ShowLongitude(stored) : ShowLatitude(stored);
  ShowResidual();
  if (!read.degrees)
    messages_.Show(catalogue::TypedCoordinateMessage(longitude, text, read.refusal), "Error");
}

void PointPanel::HemisphereChanged(bool longitude) {
  catalogue::ReferencePoint* p = TypedPoint();
  if (filling_ || !p) return;
  double& value = longitude ? p->longitude : p->latitude;
  value = catalogue::ApplyHemisphere(value, (longitude ? w_.SCCombobox2 : w_.SCCombobox1)->currentIndex());
  ShowResidual();
}

void PointPanel::ActiveClicked() {
  catalogue::ReferencePoint* p = TypedPoint();
  if (filling_ || !p) return;
  p->active = w_.SCCheckbox1->isChecked();
  emit MarkerMoved(shownMap_, shownPoint_);
  ShowResidual();
}

void PointPanel::FormatClicked() {
  FinishTyping();  // read as typed, before the edits show the other format
  latitudeEntered_ = false;
  longitudeEntered_ = false;
  const catalogue::ReferencePoint* p = CurrentReferencePoint();
  if (!p) return;
  const double latitude = p->latitude, longitude = p->longitude;
  ShowCoordinates(latitude, longitude);
  ShowResidual();  // the table shows the new format
}

void PointPanel::PlaceCurrentPoint(int32_t x, int32_t y) {
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  // A point goes only on a picture the view shows: none after a failed or cancelled load.
  if (!document_.imageHost.workingBitmap || document_.imageHost.workingBitmap->Empty() || !p) return;
  // The view may leave an edit its focus: what was typed there is stored first, and the edits show the
  // point placed.
  if (shownMap_ != document_.catalogue.selectedMap || shownPoint_ != CurrentPoint())
    ShowPoint(document_.catalogue.selectedMap, CurrentPoint());
  FinishTyping();
  p->pixelX = x;
  p->pixelY = y;
  p->atCorner = false;  // the pixel under the cursor: its centre
  w_.SCMaskEdit3->setText(QString::number(p->pixelX));
  w_.SCMaskEdit4->setText(QString::number(p->pixelY));
  p->active = true;
  emit MarkerMoved(document_.catalogue.selectedMap, CurrentPoint());
  w_.SCCheckbox1->setChecked(true);
  document_.CommitPoints();
}

bool PointPanel::CanCalibrate(const char* command) {
  if (document_.catalogue.HasMap(document_.catalogue.selectedMap + 1)) return true;
  // The header or an empty row: nothing to say. A map whose picture did not load: why nothing happens.
  const int row = document_.ListRow();
  if (document_.catalogue.HasMap(row))
    messages_.Show(std::string(command) + " does nothing: the picture of map \"" +
                       document_.catalogue.Name(row - 1) + "\" (" + document_.catalogue.ImagePath(row - 1) +
                       ") is not shown, as its load was cancelled or failed. Choose the map in the list " +
                       "again to load it.",
                   "Error");
  return false;
}

void PointPanel::CalibrateClicked() {
  FinishTyping();  // F9 leaves the focus in an edit typed into
  if (CanCalibrate("Calibrate")) document_.Calibrate(messages_);
  ShowResidual();
}

void PointPanel::RemoveClicked() {
  FinishTyping();
  if (CanCalibrate("Remove")) document_.Uncalibrate();
  ShowResidual();
}

void PointPanel::ShowResidual() {
  const int map = document_.catalogue.selectedMap, point = CurrentPoint();
  const bool shown = document_.catalogue.HasMap(map + 1) && document_.MapOnView();
  std::string text;
  if (shown && point >= 0 && point < catalogue::MaxReferencePoints) {
    // For a turned map the warp's fit, which names the worst point: the per-axis fit hides it there.
    const catalogue::MapResiduals residuals = catalogue::ResidualsInUse(
        document_.catalogue.entries[size_t(map)], document_.catalogue.points[size_t(map)]);
    text = catalogue::ResidualPanelText(residuals, point, document_.catalogue.decimalSeparator);
  }
  ShowFitted(w_.ResidualLabel, QString::fromStdString(text));
  if (!table_ || !table_->isVisible()) return;
  if (!shown) {
    table_->ShowNoMap(QStringLiteral("No map selected"));
    return;
  }
  table_->setWindowTitle(
      QStringLiteral("Reference Points: %1").arg(QString::fromStdString(document_.catalogue.Name(map))));
  table_->Show(catalogue::MakePointTable(document_.catalogue.entries[size_t(map)],
                                         document_.catalogue.points[size_t(map)], Format(),
                                         document_.catalogue.decimalSeparator));
}

MapDocument::Stepped PointPanel::Step(bool redo) {
  const int map = document_.catalogue.selectedMap;
  if (!CurrentReferencePoint() || !document_.MapOnView()) return MapDocument::Stepped::None;
  catalogue::MapPoints& points = document_.catalogue.points[size_t(map)];
  const catalogue::MapPoints before = points;
  const MapDocument::Stepped stepped = document_.StepPoints(redo);
  if (stepped != MapDocument::Stepped::Points) return stepped;  // a warp's step reloads the map
  // The tab of the first point the step changed becomes current, so the user sees what changed.
  for (int k = 0; k < catalogue::MaxReferencePoints; ++k) {
    const catalogue::MapPoints one{points[size_t(k)]}, was{before[size_t(k)]};
    if (!catalogue::SamePoints(one, was)) {
      w_.SCTabControl1->SetTabIndex(k);
      break;
    }
  }
  // Shown without echoes: the restored values are stored exactly as they were.
  ShowPointQuietly(map, CurrentPoint());
  for (int k = 0; k < catalogue::MaxReferencePoints; ++k) emit MarkerMoved(map, k);
  emit PointChosen(CurrentPoint());
  ShowResidual();
  return stepped;
}

void PointPanel::OpenTable(QWidget* window) {
  if (!table_) {
    table_ = new ui::PointTableWindow(window);
    connect(table_, &ui::PointTableWindow::PointClicked, this,
            [this](int point) { Run([&] { TableClicked(point); }); });
    table_->resize(560, 260);
  }
  // Beside the main window, on its screen.
  QPoint place = window->frameGeometry().topRight() + QPoint(8, 0);
  if (const QScreen* screen = window->screen()) {
    const QRect room = screen->availableGeometry();
    place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - table_->width())));
    place.setY(std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() - table_->height())));
  }
  table_->move(place);
  table_->show();
  table_->raise();
  ShowResidual();
}

void PointPanel::TableClicked(int point) {
  if (point < 0 || point >= w_.SCTabControl1->TabCount()) return;
  // As a click on the tab, the current one included: every handler of the tab control runs, so the
  // view can bring the point into sight.
  w_.SCTabControl1->SetTabIndex(point);
  emit w_.SCTabControl1->Change();
}

}  // namespace karovel::app
