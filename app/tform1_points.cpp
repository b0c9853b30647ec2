// The point panel: markers and tabs, the point edits, the format switch, Calibrate and Remove, the
// residual line, undo and redo of the points, and the Reference Points window.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "app/tform1.h"
#include "catalogue/calibration.h"
#include "catalogue/residuals.h"
#include "catalogue/typed_coordinate.h"
#include "ui/point_table.h"
#include "ui/view_render.h"

namespace karovel::app {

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

void TForm1::CreatePointCommands() {
  ResidualLabel = new QLabel(SCTabControl1);
  ResidualLabel->setObjectName(QStringLiteral("ResidualLabel"));
  // The free strip below the two buttons: no widget of the panel moves for it.
  ResidualLabel->setGeometry(8, 259, 189, 26);
  ResidualLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // In no menu: the menu bar stays as it is. Typing in an edit keeps the edit's own Ctrl+Z.
  UndoPoints1 = new QAction(QStringLiteral("Undo"), this);
  UndoPoints1->setObjectName(QStringLiteral("UndoPoints1"));
  UndoPoints1->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
  RedoPoints1 = new QAction(QStringLiteral("Redo"), this);
  RedoPoints1->setObjectName(QStringLiteral("RedoPoints1"));
  RedoPoints1->setShortcuts(
      {QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
  addAction(UndoPoints1);
  addAction(RedoPoints1);
  connect(UndoPoints1, &QAction::triggered, this, [this] { WhenIdle([this] { UndoPointsClick(false); }); });
  connect(RedoPoints1, &QAction::triggered, this, [this] { WhenIdle([this] { UndoPointsClick(true); }); });

  // Calibrate is a button, not a menu item: its shortcut is in its tooltip.
  auto* calibrate = new QAction(this);
  calibrate->setObjectName(QStringLiteral("Calibrate1"));
  calibrate->setShortcut(QKeySequence(QStringLiteral("F9")));
  addAction(calibrate);
  connect(calibrate, &QAction::triggered, SCButton1, &QPushButton::click);
  SCButton1->setToolTip(QStringLiteral("Calibrate (F9)"));

  // A click on the box or a choice in a hemisphere box is a change of its own; the edits end theirs
  // when they lose the focus (eventFilter).
  connect(SCCheckbox1, &QCheckBox::clicked, this, [this] { Command([this] { document.CommitPoints(); }); });
  for (QComboBox* box : {SCCombobox1, SCCombobox2})
    connect(box, QOverload<int>::of(&QComboBox::activated), this,
            [this] { Command([this] { document.CommitPoints(); }); });

  ReferencePoints1 = new QAction(QStringLiteral("&Reference Points..."), this);
  ReferencePoints1->setObjectName(QStringLiteral("ReferencePoints1"));
  I1->addAction(ReferencePoints1);
  connect(ReferencePoints1, &QAction::triggered, this, CommandSlot(&TForm1::ReferencePoints1Click));
}

void TForm1::BuildMarkers() {
  ImageList1.clear();
  SCTabControl1->ClearTabs();
  SCTabControl1->Tabs()->setIconSize(QSize(ui::TabIconSize, ui::TabIconSize));
  for (int i = 0; i < catalogue::MaxReferencePoints; ++i) {
    ui::ImageWidget*& marker = markers[size_t(i)];
    if (!marker) {
      marker = new ui::ImageWidget(Panel3);
      marker->setObjectName(QStringLiteral("Marker%1").arg(i + 1));
      marker->setAttribute(Qt::WA_TransparentForMouseEvents);
      marker->setMouseTracking(false);
      marker->resize(ui::MarkerSize, ui::MarkerSize);
    }
    marker->hide();
    marker->SetPicture(ui::MarkerPicture(i));
    marker->raise();  // above the view and the lens
    ImageList1.push_back(QIcon(QPixmap::fromImage(ui::TabIconImage(i))));
    SCTabControl1->AddTab(QString::number(i + 1), ImageList1.back());
  }
}

void TForm1::ShowReferencePoint(int map, int point) {
  if (map < 0 || map >= catalogue::MaxMaps || point < 0 || point >= catalogue::MaxReferencePoints) return;
  // Every assignment echoes through the panel's handlers, which may write into the current point.
  const catalogue::ReferencePoint& p = document.catalogue.points[size_t(map)][size_t(point)];
  SCMaskEdit3->setText(QString::number(p.pixelX));
  SCMaskEdit4->setText(QString::number(p.pixelY));
  ShowCoordinates(p.latitude, p.longitude);
  SCCheckbox1->setChecked(p.active);
  ShowResidual();
}

void TForm1::ShowCoordinates(double latitude, double longitude) {
  ShowLatitude(latitude);
  ShowLongitude(longitude);
}

void TForm1::ShowLatitude(double latitude) {
  const catalogue::CoordinateText lat =
      catalogue::FormatLatitude(latitude, SCRadioGroup1->ItemIndex(), document.catalogue.decimalSeparator);
  SCCombobox1->setCurrentIndex(lat.hemisphereItem);
  SCMaskEdit1->setText(QString::fromStdString(lat.text));
}

void TForm1::ShowLongitude(double longitude) {
  const catalogue::CoordinateText lon =
      catalogue::FormatLongitude(longitude, SCRadioGroup1->ItemIndex(), document.catalogue.decimalSeparator);
  SCCombobox2->setCurrentIndex(lon.hemisphereItem);
  SCMaskEdit2->setText(QString::fromStdString(lon.text));
}

catalogue::ReferencePoint* TForm1::CurrentReferencePoint() {
  const int point = CurrentPoint();
  const int map = document.catalogue.selectedMap;
  // Without a map the panel edits nothing: the free slot belongs to the next map added.
  if (point < 0 || point >= catalogue::MaxReferencePoints || !document.catalogue.HasMap(map + 1))
    return nullptr;
  return &document.catalogue.points[size_t(map)][size_t(point)];
}

void TForm1::SCTabControl1Change() {
  if (CurrentPoint() < 0) return;
  // A tab click takes no focus from an edit typed into: what it holds is read first.
  ReadTypedCoordinate(false);
  ReadTypedCoordinate(true);
  document.CommitPoints();
  ShowReferencePoint(document.catalogue.selectedMap, CurrentPoint());
  document.SyncPoints();
  RevealPoint(CurrentPoint());
}

namespace {
bool ReadPixel(const QLineEdit* edit, int32_t& value) {
  bool ok = false;
  const int v = edit->text().trimmed().toInt(&ok, 10);
  if (ok) value = v;
  return ok;
}
}  // namespace

void TForm1::SCMaskEdit3Change() {
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  if (fillingEditors || !p) return;
  if (ReadPixel(SCMaskEdit3, p->pixelX)) PlaceMarker(document.catalogue.selectedMap, CurrentPoint());
  ShowResidual();
}

void TForm1::SCMaskEdit4Change() {
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  if (fillingEditors || !p) return;
  if (ReadPixel(SCMaskEdit4, p->pixelY)) PlaceMarker(document.catalogue.selectedMap, CurrentPoint());
  ShowResidual();
}

void TForm1::SCMaskEdit1Enter() { latitudeEntered = true; }

void TForm1::SCMaskEdit2Enter() { longitudeEntered = true; }

// Text the program writes into an entered edit is stored as it changes; what the user types is read
// once, when the edit is left (ReadTypedCoordinate), so a half-typed value is never stored.
void TForm1::SCMaskEdit1Change() {
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  if (fillingEditors || !latitudeEntered || !p || SCMaskEdit1->isModified()) return;
  const auto read = catalogue::ReadLatitude(SCMaskEdit1->text().toStdString(), SCCombobox1->currentIndex());
  if (read.degrees) p->latitude = *read.degrees;
  ShowResidual();
}

void TForm1::SCMaskEdit2Change() {
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  if (fillingEditors || !longitudeEntered || !p || SCMaskEdit2->isModified()) return;
  const auto read = catalogue::ReadLongitude(SCMaskEdit2->text().toStdString(), SCCombobox2->currentIndex());
  if (read.degrees) p->longitude = *read.degrees;
  ShowResidual();
}

void TForm1::SCMaskEdit1Exit() { ReadTypedCoordinate(false); }

void TForm1::SCMaskEdit2Exit() { ReadTypedCoordinate(true); }

// Reads what the user typed into the latitude or longitude edit and shows the stored value in the
// current format again: the value read, or, when the text cannot be read, the value kept, and why.
void TForm1::ReadTypedCoordinate(bool longitude) {
  QLineEdit* edit = longitude ? SCMaskEdit2 : SCMaskEdit1;
  if (fillingEditors || !edit->isModified()) return;
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  const std::string text = edit->text().toStdString();
  const int hemisphere = (longitude ? SCCombobox2 : SCCombobox1)->currentIndex();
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
  if (!read.degrees) messages.Show(catalogue::TypedCoordinateMessage(longitude, text, read.refusal), "Error");
}

void TForm1::SCCombobox1Change() {
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  if (fillingEditors || !p) return;
  p->latitude = catalogue::ApplyHemisphere(p->latitude, SCCombobox1->currentIndex());
  ShowResidual();
}

void TForm1::SCCombobox2Change() {
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  if (fillingEditors || !p) return;
  p->longitude = catalogue::ApplyHemisphere(p->longitude, SCCombobox2->currentIndex());
  ShowResidual();
}

void TForm1::SCCheckBox1Click() {
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  if (fillingEditors || !p) return;
  p->active = SCCheckbox1->isChecked();
  PlaceMarker(document.catalogue.selectedMap, CurrentPoint());
  ShowResidual();
}

void TForm1::SCRadioGroup1Click() {
  latitudeEntered = false;
  longitudeEntered = false;
  const catalogue::ReferencePoint* p = CurrentReferencePoint();
  if (!p) return;
  const double latitude = p->latitude, longitude = p->longitude;
  ShowCoordinates(latitude, longitude);
  ShowResidual();  // the table shows the new format
}

void TForm1::Image1DblClick() {
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  // A point goes only on a picture the view shows: none after a failed or cancelled load.
  if (!document.imageHost.workingBitmap || document.imageHost.workingBitmap->Empty() || !p) return;
  ReadTypedCoordinate(false);  // the view may leave an edit its focus
  ReadTypedCoordinate(true);
  document.CommitPoints();
  p->pixelX = int32_t(Image1->PictureX(pressX));
  p->pixelY = int32_t(Image1->PictureY(pressY));
  SCMaskEdit3->setText(QString::number(p->pixelX));
  SCMaskEdit4->setText(QString::number(p->pixelY));
  p->active = true;
  PlaceMarker(document.catalogue.selectedMap, CurrentPoint());
  SCCheckbox1->setChecked(true);
  document.CommitPoints();
}

void TForm1::SCButton1Click() {
  ReadTypedCoordinate(false);  // F9 leaves the focus in an edit typed into
  ReadTypedCoordinate(true);
  const int row = StringGrid1->Row();
  if (document.catalogue.HasMap(row)) catalogue::Calibrate(document.catalogue, row - 1, messages);
  ShowResidual();
}

void TForm1::SCButton2Click() {
  const int row = StringGrid1->Row();
  if (document.catalogue.HasMap(row)) catalogue::Uncalibrate(document.catalogue, row);
  ShowResidual();
}

void TForm1::ShowResidual() {
  const int map = document.catalogue.selectedMap, point = CurrentPoint();
  const bool shown = document.catalogue.HasMap(map + 1) && Image1->HasPicture() && !overviewMode;
  std::string text;
  if (shown && point >= 0 && point < catalogue::MaxReferencePoints) {
    // For a turned map the warp's fit, which names the worst point: the per-axis fit hides it there.
    const catalogue::MapResiduals residuals = catalogue::ResidualsInUse(
        document.catalogue.entries[size_t(map)], document.catalogue.points[size_t(map)]);
    text = catalogue::ResidualPanelText(residuals, point, document.catalogue.decimalSeparator);
  }
  if (ResidualLabel) ShowFitted(ResidualLabel, QString::fromStdString(text));
  if (!PointTable1 || !PointTable1->isVisible()) return;
  if (!shown) {
    PointTable1->ShowNoMap(QStringLiteral("No map selected"));
    return;
  }
  PointTable1->setWindowTitle(
      QStringLiteral("Reference Points: %1").arg(QString::fromStdString(document.catalogue.Name(map))));
  PointTable1->Show(catalogue::MakePointTable(
      document.catalogue.entries[size_t(map)], document.catalogue.points[size_t(map)],
      SCRadioGroup1->ItemIndex(), document.catalogue.decimalSeparator));
}

void TForm1::UndoPointsClick(bool redo) {
  const int map = document.catalogue.selectedMap;
  if (!CurrentReferencePoint() || !Image1->HasPicture() || overviewMode) return;
  catalogue::MapPoints& points = document.catalogue.points[size_t(map)];
  const catalogue::MapPoints before = points;
  const MapDocument::Stepped stepped = document.StepPoints(redo);
  if (stepped == MapDocument::Stepped::None) return;
  if (stepped == MapDocument::Stepped::Reloaded) {
    // The map is back on the other picture, shown when it has loaded.
    SCEdit1->setText(QString::fromStdString(document.catalogue.ImagePath(map)));
    return;
  }
  // The tab of the first point the step changed becomes current, so the user sees what changed.
  for (int k = 0; k < catalogue::MaxReferencePoints; ++k) {
    const catalogue::MapPoints one{points[size_t(k)]}, was{before[size_t(k)]};
    if (!catalogue::SamePoints(one, was)) {
      SCTabControl1->SetTabIndex(k);
      break;
    }
  }
  // Shown without echoes: the restored values are stored exactly as they were.
  fillingEditors = true;
  ShowReferencePoint(map, CurrentPoint());
  fillingEditors = false;
  for (int k = 0; k < catalogue::MaxReferencePoints; ++k) PlaceMarker(map, k);
  RevealPoint(CurrentPoint());
  ShowResidual();
}

void TForm1::ReferencePoints1Click() {
  if (!PointTable1) {
    PointTable1 = new ui::PointTableWindow(this);
    connect(PointTable1, &ui::PointTableWindow::PointClicked, this,
            [this](int point) { Command([&] { PointTableClick(point); }); });
    PointTable1->resize(560, 260);
  }
  // Beside the main window, on its screen.
  QPoint place = frameGeometry().topRight() + QPoint(8, 0);
  if (const QScreen* screen = this->screen()) {
    const QRect room = screen->availableGeometry();
    place.setX(
        std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - PointTable1->width())));
    place.setY(
        std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() - PointTable1->height())));
  }
  PointTable1->move(place);
  PointTable1->show();
  PointTable1->raise();
  ShowResidual();
}

void TForm1::PointTableClick(int point) {
  if (point < 0 || point >= SCTabControl1->TabCount()) return;
  // As a click on the tab, the current one included: every handler of the tab control runs, so the
  // view can bring the point into sight.
  SCTabControl1->SetTabIndex(point);
  emit SCTabControl1->Change();
}

}  // namespace karovel::app
