// The map's border on the view: File > Map > Draw Map Border and Clear Map Border, and the editor over
// the view that draws a border and drags its corners. The document keeps the border and its undo steps.
#include "app/tform1.h"

namespace karovel::app {

void TForm1::CreateBorderCommands() {
  BorderEditor1 = new ui::BorderEditor(view->Widgets().Image1);
  BorderEditor1->setObjectName(QStringLiteral("BorderEditor1"));
  DrawBorder1 = new QAction(QStringLiteral("Draw Map &Border"), this);
  DrawBorder1->setObjectName(QStringLiteral("DrawBorder1"));
  DrawBorder1->setStatusTip(QStringLiteral(
      "Click each corner; a double click or Enter closes the border, Escape leaves it as it was"));
  ClearBorder1 = new QAction(QStringLiteral("C&lear Map Border"), this);
  ClearBorder1->setObjectName(QStringLiteral("ClearBorder1"));
  I1->addAction(DrawBorder1);
  I1->addAction(ClearBorder1);
  connect(DrawBorder1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::DrawBorder1Click));
  connect(ClearBorder1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::ClearBorder1Click));
  connect(
      BorderEditor1, &ui::BorderEditor::Changed, this,
      [this](const std::vector<catalogue::PixelPoint>& border) { Command([&] { BorderDrawn(border); }); });
  connect(BorderEditor1, &ui::BorderEditor::DrawingChanged, this,
          [this](bool drawing) { Command([&] { BorderDrawing(drawing); }); });
  // After the window has shown the map (WireEvents connects its own handler first).
  connect(&document, &MapDocument::Shown, this, CommandSlot(&TForm1::ShowBorder));
  connect(&document, &MapDocument::BorderChanged, this, CommandSlot(&TForm1::ShowBorder));
}

bool TForm1::BorderMapShown() const {
  return document.catalogue.HasMap(document.catalogue.selectedMap + 1) && view->ShowsMap();
}

void TForm1::ShowBorder() {
  if (BorderMapShown())
    BorderEditor1->ShowBorder(document.catalogue.entries[size_t(document.catalogue.selectedMap)].border);
  else
    BorderEditor1->ShowNoMap();
}

void TForm1::DrawBorder1Click() {
  if (BorderMapShown()) BorderEditor1->StartDrawing();
}

void TForm1::ClearBorder1Click() {
  // Also ends a drawing in progress.
  if (!BorderMapShown() || !document.SetBorder({})) ShowBorder();
}

void TForm1::BorderDrawing(bool drawing) {
  // While drawing, the job line says how the drawing ends; then it says again what it said before.
  if (drawing) {
    lineBeforeBorder_ = JobLine1->isVisible() ? JobLine1->Line().toStdString() : std::string();
    ShowJobLine(DrawBorder1->statusTip().toStdString());
  } else if (lineBeforeBorder_.empty()) {
    JobLine1->hide();
  } else {
    ShowJobLine(lineBeforeBorder_);
  }
}

void TForm1::BorderDrawn(const std::vector<catalogue::PixelPoint>& border) {
  // A job's end may replace the map it started from (a warp): while one runs, the border stays.
  if (jobs->Running() || !BorderMapShown() || !document.SetBorder(border)) ShowBorder();
}

}  // namespace karovel::app
