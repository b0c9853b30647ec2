// The map list: row selection, the file fields, renaming in place.
#include "app/map_list_panel.h"

#include <QItemSelectionModel>

#include "catalogue/map_catalogue.h"
#include "ui/error_display.h"
#include "ui/widgets.h"

namespace karovel::app {

using catalogue::ColFname;
using catalogue::ColMname;
using ui::Named;

// Build runs first so that StringGrid1 exists before the select hook and the signals are attached
// to it. Each handler goes through Run, so whatever a handler raises is reported through messages_
// rather than escaping the Qt event.
MapListPanel::MapListPanel(MapDocument& document, MessageSink& messages, QWidget* parent)
    : QObject(parent), document_(document), messages_(messages) {
  Build(parent);
  // The grid passes canSelect by reference, and SelectCell may clear it to refuse the move.
  w_.StringGrid1->selectCell = [this](int /*column*/, int row, bool& canSelect) {
    Run([&] { SelectCell(row, canSelect); });
  };
  connect(w_.StringGrid1, &ui::MapGrid::MouseUp, this,
          [this](Qt::MouseButton, int x, int y) { Run([&] { MouseUp(x, y); }); });
  connect(w_.StringGrid1, &ui::MapGrid::DblClick, this, [this] { Run([this] { DoubleClick(); }); });
  // The document keeps the current row, however it moves (mouse, keys, code, rows going).
  document_.SetListRow(Row());
  connect(w_.StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { document_.SetListRow(Row()); });
}

void MapListPanel::Build(QWidget* parent) {
  w_.StringGrid1 = Named(new ui::MapGrid(document_.catalogue.grid1, parent), "StringGrid1");
  w_.StringGrid1->setGeometry(2, 2, 196, 135);
  const int widths[] = {62, 59, 39, 12};
  for (int c = 0; c < 4; ++c) w_.StringGrid1->setColumnWidth(c, widths[c]);
  ui::Divider(parent, "Divider1", 4, 144, 193);
  w_.Label5 = ui::TextLabel(parent, "Label5", QStringLiteral("Image File"), 8, 152);
  w_.SCEdit1 = Named(new QLineEdit(parent), "SCEdit1");
  w_.SCEdit1->setGeometry(8, 168, 185, 20);
  w_.Label6 = ui::TextLabel(parent, "Label6", QStringLiteral("Map File"), 8, 194);
  w_.SCEdit2 = Named(new QLineEdit(parent), "SCEdit2");
  w_.SCEdit2->setGeometry(9, 208, 184, 20);
  for (QLineEdit* edit : {w_.SCEdit1, w_.SCEdit2}) {
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
  }
  ui::Divider(parent, "Divider2", 4, 240, 193);
}

void MapListPanel::Run(const std::function<void()>& handler) { ui::RunCommand(messages_, handler); }

void MapListPanel::CommitRename() { w_.StringGrid1->CommitEditor(); }

// Turning row selection back on matters here: SelectCell takes row selection being off as a rename
// still in progress, and would swallow the next click to end it.
void MapListPanel::EndRename() {
  CommitRename();
  w_.StringGrid1->SetRowSelect(true);
  renameArmed_ = false;
}

void MapListPanel::SetRow(int row) { w_.StringGrid1->SetRow(row); }

// loads_ is set before SetRow so the SelectCell that the move triggers loads the map, unless an
// import still holds the loads. loads_ stays set afterwards.
void MapListPanel::SelectRow(int row) {
  w_.StringGrid1->SetRowSelect(true);
  loads_ = true;
  w_.StringGrid1->SetRow(row);
}

// The map is selected before the file fields are filled.
void MapListPanel::ShowRow(int row) {
  document_.Select(row);
  ShowFiles(row);
}

void MapListPanel::ShowCurrentRow() {
  if (document_.catalogue.HasMap(Row()))
    ShowRow(Row());
  else
    ClearFiles();
}

// canSelect is only there to satisfy SelectCell and is discarded. The call loads the current row's
// map only when a row selection would.
void MapListPanel::ChooseCurrentRow() {
  bool canSelect = true;
  SelectCell(Row(), canSelect);
}

void MapListPanel::ShowFiles(int row) {
  w_.SCEdit1->setText(QString::fromStdString(document_.catalogue.grid2.Cell(row, ColFname)));
  w_.SCEdit2->setText(QString::fromStdString(document_.catalogue.grid2.Cell(row, ColMname)));
}

void MapListPanel::ClearFiles() {
  w_.SCEdit1->clear();
  w_.SCEdit2->clear();
}

void MapListPanel::SetRunning(bool running) { w_.StringGrid1->setEnabled(!running); }

void MapListPanel::SelectCell(int row, bool& canSelect) {
  if (!w_.StringGrid1->RowSelect()) {
    // A rename is in progress: this attempt only ends it.
    w_.StringGrid1->SetRowSelect(true);
    canSelect = false;
    return;
  }
  // During an import held_ is at least 1, so a map row only shows its files and a row without a
  // map leaves the fields as they were.
  const bool loads = loads_ && held_ == 0;
  if (document_.catalogue.HasMap(row)) {
    if (loads) document_.Select(row);
    ShowFiles(row);
  } else if (loads) {
    document_.Deselect();  // the panels edit no map now
    ClearFiles();
  }
}

// Any release that is not on the name column of the current map row disarms the rename.
void MapListPanel::MouseUp(int x, int y) {
  int column = -1, row = -1;
  const int current = Row();
  renameArmed_ = document_.catalogue.HasMap(current) &&
                 w_.StringGrid1->MouseToCell(QPoint(x, y), column, row) && row == current &&
                 column == catalogue::ColName;
}

void MapListPanel::DoubleClick() {
  if (!renameArmed_) return;
  // Turning row selection off marks the rename; the next SelectCell ends it instead of moving.
  w_.StringGrid1->SetRowSelect(false);
  // The name cell opens for editing at once; what is typed there becomes the map's name.
  w_.StringGrid1->edit(w_.StringGrid1->Model().index(Row() - 1, catalogue::ColName));
}

}  // namespace karovel::app
