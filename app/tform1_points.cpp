// The window's side of the points: the markers on the view, undo and redo, F9 for Calibrate, File > Map >
// Reference Points..., and the point panel wired to the view.
#include "app/tform1.h"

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
  // What was typed and not yet left is a step of its own, before the step taken back.
  connect(UndoPoints1, &QAction::triggered, this, [this] {
    Command([this] { points->FinishTyping(); });
    jobs->WhenIdle([this] { UndoPointsClick(false); });
  });
  connect(RedoPoints1, &QAction::triggered, this, [this] {
    Command([this] { points->FinishTyping(); });
    jobs->WhenIdle([this] { UndoPointsClick(true); });
  });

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
  connect(points, &PointPanel::MarkerMoved, view, &ViewPanel::PlaceMarker);
  connect(points, &PointPanel::PointChosen, this, &TForm1::RevealPoint);
}

void TForm1::RevealPoint(int point) {
  const catalogue::ReferencePoint* p = points->CurrentReferencePoint();
  if (p && point == points->CurrentPoint() && p->active) view->Reveal(p->pixelX, p->pixelY);
}

void TForm1::UndoPointsClick(bool redo) {
  // A warp's step puts the map back on the other picture, shown when it has loaded.
  const int map = document.catalogue.selectedMap;
  if (points->Step(redo) == MapDocument::Stepped::Reloaded) mapList->ShowFiles(map + 1);
}

void TForm1::ReferencePoints1Click() { points->OpenTable(this); }

}  // namespace karovel::app
