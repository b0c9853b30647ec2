#pragma once
// The map list at the top of the right-hand panel: the grid of maps with renaming in place, and the image
// and map file of the current row. Selecting a row shows its map through the document.
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <functional>
#include <memory>

#include "app/map_document.h"
#include "base/message_sink.h"
#include "ui/map_grid.h"

namespace karovel::app {

// An import keeps rows from loading while it runs (its jobs included); whatever ends it, selecting a row
// loads once no import holds them any more.
class RowSelectLoadsOff {
 public:
  RowSelectLoadsOff(int& holds, bool& loads) : holds_(holds), loads_(loads) { ++holds_; }
  ~RowSelectLoadsOff() {
    --holds_;
    loads_ = true;
  }
  RowSelectLoadsOff(const RowSelectLoadsOff&) = delete;
  RowSelectLoadsOff& operator=(const RowSelectLoadsOff&) = delete;

 private:
  int& holds_;
  bool& loads_;
};

// The list's widgets (objectName = member name).
struct MapListWidgets {
  ui::MapGrid* StringGrid1 = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* SCEdit1 = nullptr;  // the current row's image file
  QLabel* Label6 = nullptr;
  QLineEdit* SCEdit2 = nullptr;  // the current row's map file
};

class MapListPanel : public QObject {
  Q_OBJECT
 public:
  MapListPanel(MapDocument& document, MessageSink& messages, QWidget* parent);

  const MapListWidgets& Widgets() const { return w_; }
  int Row() const { return w_.StringGrid1->Row(); }
  // Whether selecting a row loads its map (not before the first import, nor while one runs).
  bool RowSelectLoads() const { return loads_; }
  bool RenameArmed() const { return renameArmed_; }
  // Held by an import while it runs; the selections meanwhile only move the current row.
  std::unique_ptr<RowSelectLoadsOff> HoldLoads() {
    return std::make_unique<RowSelectLoadsOff>(held_, loads_);
  }

  // A command that arrives during a rename first takes the typed name as Enter would, closing the
  // editor; EndRename also lets the next click select a row at once.
  void CommitRename();
  void EndRename();
  // Moves the current row; it loads only as selecting a row does.
  void SetRow(int row);
  // Selects a row as the user would, loading its map.
  void SelectRow(int row);
  // Shows a map row as selecting it does: its map, then its two file cells.
  void ShowRow(int row);
  // After an import: the current row, the first map the command added, is shown, or the file edits are
  // emptied when it holds no map.
  void ShowCurrentRow();
  // The current row chosen again, as a click on it (the overview gives way to its map).
  void ChooseCurrentRow();
  void ShowFiles(int row);  // the row's image and map file
  void ClearFiles();
  // While a job runs the list, which would change the map shown, waits.
  void SetRunning(bool running);

 private:
  void Build(QWidget* parent);
  void Run(const std::function<void()>& handler);
  void SelectCell(int row, bool& canSelect);
  void MouseUp(int x, int y);
  void DoubleClick();

  MapDocument& document_;
  MessageSink& messages_;
  MapListWidgets w_;
  bool loads_ = false;
  int held_ = 0;              // imports running
  bool renameArmed_ = false;  // a release on the current row's name: a double click renames
};

}  // namespace karovel::app
