// The map's border on the view: File > Map > Draw Map Border and Clear Map Border, and the editor over
// the view that draws a border and drags its corners. The document keeps the border and its undo steps.
#include "app/tform1.h"

namespace karovel::app {

namespace {

// The view shows the selected map's picture.
bool BorderMapShown(const MapDocument& document, const ViewPanel& view) {
  return document.catalogue.HasMap(document.catalogue.selectedMap + 1) && view.ShowsMap();
}

// The shown map's border on the editor, or none.
void ShowBorder(const MapDocument& document, const ViewPanel& view, ui::BorderEditor& editor) {
  if (BorderMapShown(document, view))
    editor.ShowBorder(document.catalogue.entries[size_t(document.catalogue.selectedMap)].border);
  else
    editor.ShowNoMap();
}

}  // namespace

void TForm1::WireBorderCommands() {
  ui::BorderEditor* editor = frame.BorderEditor1;
  const auto showBorder = [this, editor] { ShowBorder(document, *view, *editor); };
  connect(menu.DrawBorder1, &QAction::triggered, this, WaitingCommandSlot([this, editor] {
            if (BorderMapShown(document, *view)) editor->StartDrawing();
          }));
  // Also ends a drawing in progress.
  connect(menu.ClearBorder1, &QAction::triggered, this, WaitingCommandSlot([this, showBorder] {
            if (!BorderMapShown(document, *view) || !document.SetBorder({})) showBorder();
          }));
  // A job's end may replace the map it started from (a warp): while one runs, the border stays.
  connect(editor, &ui::BorderEditor::Changed, this,
          [this, showBorder](const std::vector<catalogue::PixelPoint>& border) {
            Command([&] {
              if (jobs->Running() || !BorderMapShown(document, *view) || !document.SetBorder(border))
                showBorder();
            });
          });
  // While drawing, the job line says how the drawing ends; then it says again what it said before.
  connect(editor, &ui::BorderEditor::DrawingChanged, this, [this](bool drawing) {
    Command([&] {
      ui::JobLine* line = frame.JobLine1;
      if (drawing) {
        state.lineBeforeBorder = line->isVisible() ? line->Line().toStdString() : std::string();
        line->ShowLine(menu.DrawBorder1->statusTip());
      } else if (state.lineBeforeBorder.empty()) {
        line->hide();
      } else {
        line->ShowLine(QString::fromStdString(state.lineBeforeBorder));
      }
    });
  });
  // After the window has shown the map (WireEvents connects its own handler first).
  connect(&document, &MapDocument::Shown, this, CommandSlot(showBorder));
  const auto borderStep = CommandSlot(showBorder);
  connect(&document, &MapDocument::Changed, this, [borderStep](int, MapChange what) {
    if (what == MapChange::Border) borderStep();
  });
}

}  // namespace karovel::app
