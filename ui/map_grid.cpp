/*
 * Lets a table view over a CellTable ask its owner, through the selectCell callback, before the
 * current cell moves, whether by mouse, keys or code. A custom selection model makes the check:
 * bypass lets the grid's own moves skip it, and refusing drops the selection Qt sends after a
 * refused move. Rows face outward counted from 1 and columns from 0. Row mode selects whole rows
 * without editing; cell mode selects single cells and edits them.
 */
#include "ui/map_grid.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace karovel::ui {

// Asks the grid before the current index moves, whoever moves it (mouse, keys, code).
class MapGrid::GuardedSelection : public QItemSelectionModel {
 public:
  GuardedSelection(MapGrid& grid, QAbstractItemModel* model) : QItemSelectionModel(model), grid_(grid) {}

  // refusing is cleared on each attempt and set again by AllowMove only when selectCell refuses.
  void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
    refusing = false;
    if (!bypass && !grid_.AllowMove(index)) return;
    QItemSelectionModel::setCurrentIndex(index, command);
  }
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override {
    // A refused move must not move the highlight either.
    if (refusing) return;
    QItemSelectionModel::select(selection, command);
  }
  using QItemSelectionModel::select;

  bool bypass = false;
  bool refusing = false;

 private:
  MapGrid& grid_;
};

MapGrid::MapGrid(catalogue::CellTable& table, QWidget* parent) : QTableView(parent), model_(table) {
  setModel(&model_);
  selection_ = new GuardedSelection(*this, &model_);
  // The view does not delete a replaced selection model, so the old one is deleted here.
  QItemSelectionModel* old = selectionModel();
  setSelectionModel(selection_);
  delete old;
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(8);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(16);
  horizontalHeader()->setMinimumSectionSize(4);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setFixedHeight(17);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setTabKeyNavigation(false);
  SetRowSelect(true);
  // The first row becomes current without asking selectCell.
  selection_->bypass = true;
  if (model_.rowCount() > 0)
    selection_->setCurrentIndex(model_.index(0, 0),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  selection_->bypass = false;
}

int MapGrid::Row() const {
  const QModelIndex current = currentIndex();
  // The row is counted from 1; with no current index it reports the first row.
  return current.isValid() ? current.row() + 1 : 1;
}

int MapGrid::Col() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.column() : 0;
}

void MapGrid::SetRow(int row) {
  // Rows outside 1 to RowCount() - 1 are ignored.
  if (row < 1 || row >= RowCount()) return;
  setCurrentIndex(model_.index(row - 1, Col()));
  // If the move was refused, the flag is cleared so that later selections from code are not
  // dropped.
  selection_->refusing = false;
}

void MapGrid::SetRowSelect(bool on) {
  rowSelect_ = on;
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Row mode never edits; cell mode edits on a double click, a click on the selected cell, the
  // edit key or any typed key.
  setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                     : QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  const QModelIndex current = currentIndex();
  if (current.isValid()) {
    selection_->bypass = true;
    // The current cell is selected again under the new behaviour, bypassing the check because a
    // mode switch is no move. In cell mode the flags come down to ClearAndSelect, which selects
    // the cell alone.
    selection_->setCurrentIndex(current,
                                QItemSelectionModel::ClearAndSelect |
                                    (on ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
    selection_->bypass = false;
  }
}

bool MapGrid::CommitEditor() {
  // False when no editor is open; true after the edit is written to the model and the editor
  // closed.
  if (state() != QAbstractItemView::EditingState) return false;
  QWidget* editor = indexWidget(currentIndex());
  if (!editor) return false;
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
  return true;
}

bool MapGrid::MouseToCell(QPoint position, int& column, int& row) const {
  const QModelIndex index = indexAt(position);
  if (!index.isValid()) return false;
  column = index.column();
  row = index.row() + 1;
  return true;
}

bool MapGrid::AllowMove(const QModelIndex& to) {
  if (!to.isValid()) return true;
  const QModelIndex from = currentIndex();
  // In row mode only a change of row counts, so moving along the same row never asks. In cell mode
  // any other cell asks.
  const bool changes = rowSelect_ ? (!from.isValid() || from.row() != to.row()) : (to != from);
  if (!changes || !selectCell) return true;
  bool canSelect = true;
  selectCell(to.column(), to.row() + 1, canSelect);
  // The view follows a refused click with a selection of the clicked cell; keep the old one.
  if (!canSelect) selection_->refusing = true;
  return canSelect;
}

void MapGrid::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  // The flag is cleared after Qt's own handling, so a refusal suppresses selections only within
  // that press.
  selection_->refusing = false;
}

void MapGrid::keyPressEvent(QKeyEvent* event) {
  QTableView::keyPressEvent(event);
  selection_->refusing = false;
}

void MapGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  // MouseUp follows Qt's own handling and carries widget coordinates.
  emit MouseUp(event->button(), event->pos().x(), event->pos().y());
}

void MapGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  emit DblClick();
}

}  // namespace karovel::ui
