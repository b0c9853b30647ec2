// The window's side of the points: the markers on the view, undo and redo, F9 for Calibrate, File > Map >
// Reference Points..., and the point panel wired to the view.
#include "app/tform1.h"
#include "ui/view_render.h"

namespace karovel::app {

void TForm1::CreatePointCommands() {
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

  auto* calibrate = new QAction(this);
  calibrate->setObjectName(QStringLiteral("Calibrate1"));
  calibrate->setShortcut(QKeySequence(QStringLiteral("F9")));
  addAction(calibrate);
  connect(calibrate, &QAction::triggered, points->Widgets().SCButton1, &QPushButton::click);

  ReferencePoints1 = new QAction(QStringLiteral("&Reference Points..."), this);
  ReferencePoints1->setObjectName(QStringLiteral("ReferencePoints1"));
  I1->addAction(ReferencePoints1);
  connect(ReferencePoints1, &QAction::triggered, this, CommandSlot(&TForm1::ReferencePoints1Click));

  // The view follows the panel.
  connect(points, &PointPanel::MarkerMoved, this, &TForm1::PlaceMarker);
  connect(points, &PointPanel::PointChosen, this, &TForm1::RevealPoint);
}

void TForm1::BuildMarkers() {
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
  }
}

void TForm1::Image1DblClick() {
  points->PlaceCurrentPoint(int32_t(Image1->PictureX(pressX)), int32_t(Image1->PictureY(pressY)));
}

void TForm1::UndoPointsClick(bool redo) {
  // A warp's step puts the map back on the other picture, shown when it has loaded.
  const int map = document.catalogue.selectedMap;
  if (points->Step(redo) == MapDocument::Stepped::Reloaded) mapList->ShowFiles(map + 1);
}

void TForm1::ReferencePoints1Click() { points->OpenTable(this); }

}  // namespace karovel::app
