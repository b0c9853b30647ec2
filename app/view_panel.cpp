/*
 * Builds the image view's widgets and drives them from the document and the mouse. Presses, moves,
 * scrollbar changes and zoom changes are run through RunCommand into the press, drag, read-out and
 * redraw handlers. ShowMap and Blank each keep the shown map's place by slot first, and
 * ShowOverview blanks the view before setting its drawing, so overview_, placedMap_ and places_
 * stay in step with what Image1 shows. After each change, SayOnView tells the document whether a
 * map's picture is on view. When the document removes maps, the kept places shift or are cleared.
 */
#include "app/view_panel.h"

#include <QPalette>
#include <algorithm>

#include "catalogue/calibration.h"
#include "catalogue/coordinate_format.h"
#include "ui/error_display.h"
#include "ui/view_render.h"
#include "ui/widgets.h"

namespace karovel::app {

namespace {

// The value is clamped in 64 bits before narrowing, so a drag past either end stops at the bar's
// limit instead of wrapping.
void SetClamped(QScrollBar* bar, int64_t value) {
  bar->setValue(int(std::clamp<int64_t>(value, bar->minimum(), bar->maximum())));
}

// Both scrollbars start at 0 of -100 to 100, before any map sets their ranges.
QScrollBar* ScrollbarAtZero(Qt::Orientation orientation, QWidget* parent, const char* name) {
  auto* bar = ui::Named(new QScrollBar(orientation, parent), name);
  // The range is only a starting range; Image1 is given both bars in Build.
  bar->setRange(-100, 100);
  bar->setValue(0);
  return bar;
}

}  // namespace

ViewPanel::ViewPanel(MapDocument& document, MessageSink& messages, QWidget* frame, QWidget* strip)
    : QObject(frame), document_(document), messages_(messages) {
  Build(frame, strip);
  // The document is told the view's starting state before any signal can arrive.
  SayOnView();
  connect(w_.Image1, &ui::ImageWidget::MouseDown, this,
          [this](Qt::MouseButton, int x, int y) { Run([&] { MouseDown(x, y); }); });
  connect(w_.Image1, &ui::ImageWidget::MouseMove, this,
          [this](Qt::MouseButtons buttons, int x, int y) { Run([&] { MouseMove(buttons, x, y); }); });
  connect(w_.Image1, &ui::ImageWidget::DblClick, this, [this] {
    // The pixel reported is the one under the press that MouseDown kept, read through the current
    // zoom and scroll, not a new cursor position.
    emit PixelDoubleClicked(int32_t(w_.Image1->PictureX(pressX_)), int32_t(w_.Image1->PictureY(pressY_)));
  });
  for (QScrollBar* bar : {w_.SCScrollbar1, w_.SCScrollbar2})
    connect(bar, &QScrollBar::valueChanged, this, [this] { Run([this] { Redraw(); }); });
  // Each map's place follows the maps when one or all go.
  connect(&document_, &MapDocument::Changed, this, [this](int slot, MapChange what) {
    if (what != MapChange::Removed) return;
    // A negative slot stands for every map removed at once. A single slot shifts the places after
    // it.
    if (slot < 0)
      ForgetPlaces();
    else
      MapRemoved(slot);
  });
  connect(w_.Image1, &ui::ImageView::ZoomChanged, this, [this] { Run([this] { Redraw(); }); });
}

void ViewPanel::Build(QWidget* frame, QWidget* strip) {
  w_.Image1 = ui::Named(new ui::ImageView(frame), "Image1");
  w_.SCScrollbar1 = ScrollbarAtZero(Qt::Vertical, frame, "SCScrollbar1");
  w_.Image2 = ui::Named(new ui::ImageWidget(frame), "Image2");
  w_.Image2->stretch = true;
  w_.Image2->setGeometry(69, 80, 75, 75);
  w_.Image2->hide();
  w_.SCScrollbar2 = ScrollbarAtZero(Qt::Horizontal, strip, "SCScrollbar2");
  for (int i = 0; i < catalogue::MaxReferencePoints; ++i) {
    auto* marker = new ui::ImageWidget(frame);
    marker->setObjectName(QStringLiteral("Marker%1").arg(i + 1));
    // Markers pass the mouse through to the view beneath, so a press on a marker still starts a
    // drag or ends the overview.
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker->setMouseTracking(false);
    marker->resize(ui::MarkerSize, ui::MarkerSize);
    marker->SetPicture(ui::MarkerPicture(i));
    marker->hide();
    w_.markers[size_t(i)] = marker;
  }
  // The picture is tied to its scrollbars and the lens here. Markers are handed over next, after
  // all of them have been made.
  w_.Image1->Attach(w_.SCScrollbar1, w_.SCScrollbar2, w_.Image2);
  w_.Image1->SetMarkers(w_.markers);
}

void ViewPanel::Run(const std::function<void()>& handler) { ui::RunCommand(messages_, handler); }

QRgb ViewPanel::Background() const { return w_.Image1->palette().color(QPalette::Window).rgb(); }

void ViewPanel::Redraw() {
  if (!document_.imageHost.workingBitmap) return;
  w_.Image1->Render(*document_.imageHost.workingBitmap, Background());
  SayOnView();
  for (int k = 0; k < catalogue::MaxReferencePoints; ++k) PlaceMarker(document_.catalogue.selectedMap, k);
}

void ViewPanel::PlaceMarker(int map, int point) {
  if (map < 0 || map >= catalogue::MaxMaps || point < 0 || point >= catalogue::MaxReferencePoints) return;
  const catalogue::ReferencePoint& p = document_.catalogue.points[size_t(map)][size_t(point)];
  w_.Image1->PlaceMarker(point, p.pixelX, p.pixelY, p.active);
}

void ViewPanel::Reveal(int32_t x, int32_t y) {
  if (document_.imageHost.workingBitmap && !overview_) w_.Image1->Reveal(x, y);
}

void ViewPanel::ShowMap(int slot) {
  // The place of the map shown before is kept first. Without this, its zoom and scroll would be
  // lost, because placedMap_ is about to change.
  KeepPlace();
  overview_.reset();
  const image::WorkingBitmap& picture = *document_.imageHost.workingBitmap;
  w_.Image1->TakeReducedCopies(document_.TakeCopies());
  // A map not shown before gets a default Place, which the header describes as its top-left corner
  // at 1:1.
  w_.Image1->ShowAt(picture.width, picture.height, places_[size_t(slot)].value_or(ui::ImageView::Place{}));
  placedMap_ = slot;
  // The lens is shown only with a map's picture. Blank hides it again.
  w_.Image2->show();
  Redraw();
}

void ViewPanel::Blank() {
  KeepPlace();
  overview_.reset();
  w_.Image1->ClearPicture();
  SayOnView();
  for (ui::ImageWidget* marker : w_.markers) marker->hide();
  w_.Image2->hide();
}

void ViewPanel::KeepPlace() {
  // The place is stored only when a map is on show. Resetting to -1 means a second call, from
  // Blank right after ShowMap, stores nothing twice.
  if (placedMap_ >= 0) places_[size_t(placedMap_)] = w_.Image1->CurrentPlace();
  placedMap_ = -1;
}

void ViewPanel::ShowOverview(const ui::OverviewGeometry& geometry, QImage drawing) {
  Blank();
  // Blank runs first, so the last map's place is kept and its markers and lens are hidden before
  // the drawing goes up.
  w_.Image1->SetPicture(std::move(drawing));
  overview_ = geometry;
  SayOnView();
}

void ViewPanel::MapRemoved(int slot) {
  // If the shown map was removed, its place is dropped rather than saved. Maps below it move up
  // one slot.
  if (placedMap_ == slot) placedMap_ = -1;
  if (placedMap_ > slot) --placedMap_;
  // Places after the slot move up one, and the last slot is emptied. For example, removing slot 2
  // moves slot 3's place to 2, and a placedMap_ of 4 becomes 3.
  std::move(places_.begin() + slot + 1, places_.end(), places_.begin() + slot);
  places_.back().reset();
}

void ViewPanel::ForgetPlaces() {
  places_.fill(std::nullopt);
  placedMap_ = -1;
  // Zeroing the bars puts the view back at the corner for the next map.
  w_.SCScrollbar1->setValue(0);
  w_.SCScrollbar2->setValue(0);
}

void ViewPanel::MouseDown(int x, int y) {
  // Ending the overview happens before the press is recorded. OverviewLeft lets the window show
  // the map again.
  if (overview_) {
    overview_.reset();
    SayOnView();
    emit OverviewLeft();
  }
  pressX_ = x;
  pressY_ = y;
  pressH_ = w_.Image1->HPos();
  pressV_ = w_.Image1->VPos();
}

void ViewPanel::MouseMove(Qt::MouseButtons buttons, int x, int y) {
  if (buttons & Qt::LeftButton) {
    SetClamped(w_.SCScrollbar2, int64_t(pressH_) - (int64_t(x) - pressX_));
    SetClamped(w_.SCScrollbar1, int64_t(pressV_) - (int64_t(y) - pressY_));
    Redraw();
    return;
  }
  if (!document_.imageHost.workingBitmap) return;
  // Only a map shown has the lens: over the overview or a cleared view it stays hidden, and a hidden lens
  // neither covers the view nor takes its mouse.
  if (!w_.Image2->isHidden())
    w_.Image2->SetPicture(w_.Image1->LensPicture(*document_.imageHost.workingBitmap, x, y, Background()));
  // The read-out runs only when there is a working bitmap, including while the overview is drawn.
  ReadCursor(x, y);
}

void ViewPanel::ReadCursor(int x, int y) {
  int64_t px = w_.Image1->PictureX(x), py = w_.Image1->PictureY(y);
  if (overview_) {
    px = int64_t(x) - overview_->offsetX;
    py = int64_t(y) - overview_->offsetY;
  }
  const QString pixelX = QStringLiteral("X:") + QString::number(px);
  const QString pixelY = QStringLiteral("Y:") + QString::number(py);
  // The catalogue is asked about entry ListRow() - 1. When that entry is not marked calibrated,
  // only the pixel texts are sent, with empty coordinates.
  if (!document_.catalogue.MarkedCalibrated(document_.ListRow() - 1)) {
    emit CursorRead(pixelX, pixelY, QString(), QString());
    return;
  }
  double latitude, longitude;
  if (overview_) {
    // The overview converts its own drawing's pixels through the geometry it was laid out with.
    latitude = overview_->Drawn().Lat(double(py));
    longitude = overview_->Drawn().Lon(double(px));
  } else {
    const catalogue::MapEntry& entry =
        document_.catalogue
            .entries[size_t(std::clamp(document_.catalogue.selectedMap, 0, catalogue::MaxMaps - 1))];
    // The pixel's centre, where a point placed on it stands, so the read-out agrees with the fit.
    latitude = entry.Lat(catalogue::PointPosition(int32_t(py)));
    longitude = entry.Lon(catalogue::PointPosition(int32_t(px)));
  }
  const char separator = document_.catalogue.decimalSeparator;
  emit CursorRead(pixelX, pixelY,
                  QString::fromStdString(
                      catalogue::FormatCursorLatitude(latitude, document_.CoordinateFormat(), separator)),
                  QString::fromStdString(
                      catalogue::FormatCursorLongitude(longitude, document_.CoordinateFormat(), separator)));
}

}  // namespace karovel::app
