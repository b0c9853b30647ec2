// The window's side of the points: the markers on the view, undo and redo, F9 for Calibrate, File > Map >
// Reference Points..., and the point panel wired to the view.
#include "app/tform1.h"

namespace karovel::app {

void TForm1::WirePointCommands() {
  // What was typed and not yet left is a step of its own, before the step taken back. A warp's step puts
  // the map back on the other picture, shown when it has loaded.
  const auto step = [this](bool redo) {
    return WaitingCommandSlot([this, redo] {
      const int map = document.catalogue.selectedMap;
      if (points->Step(redo) == MapDocument::Stepped::Reloaded) mapList->ShowFiles(map + 1);
    });
  };
  connect(menu.UndoPoints1, &QAction::triggered, this, step(false));
  connect(menu.RedoPoints1, &QAction::triggered, this, step(true));
  connect(menu.Calibrate1, &QAction::triggered, points->Widgets().SCButton1, &QPushButton::click);
  connect(menu.ReferencePoints1, &QAction::triggered, this, CommandSlot([this] { points->OpenTable(this); }));

  // The view follows the panel: a marker moved, and an active current point chosen off the view is
  // scrolled into its middle.
  connect(points, &PointPanel::MarkerMoved, view, &ViewPanel::PlaceMarker);
  connect(points, &PointPanel::PointChosen, this, [this](int point) {
    const catalogue::ReferencePoint* p = points->CurrentReferencePoint();
    if (p && point == points->CurrentPoint() && p->active) view->Reveal(p->pixelX, p->pixelY);
  });
}

}  // namespace karovel::app
