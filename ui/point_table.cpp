/*
 * Builds the Reference Points tool window: a fixed table of MaxReferencePoints rows by
 * PointColumns columns over a summary label. The table's items are made once in the constructor,
 * and afterwards they are only rewritten: Show copies a catalogue::PointTable into them, and
 * ShowNoMap blanks them. A click on any cell emits PointClicked with that cell's row.
 */
#include "ui/point_table.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace karovel::ui {

// Qt::Tool makes a tool window that belongs to its parent.
PointTableWindow::PointTableWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("ReferencePointsWindow"));
  setWindowTitle(QStringLiteral("Reference Points"));
  table_ = new QTableWidget(catalogue::MaxReferencePoints, catalogue::PointColumns, this);
  table_->setObjectName(QStringLiteral("ReferencePointsTable"));
  QStringList headings;
  for (const char* heading : catalogue::PointTableHeadings()) headings << QString::fromLatin1(heading);
  table_->setHorizontalHeaderLabels(headings);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Every cell gets an item up front, so Show and ShowNoMap can use table_->item without a null
  // check.
  for (int row = 0; row < catalogue::MaxReferencePoints; ++row)
    for (int column = 0; column < catalogue::PointColumns; ++column)
      table_->setItem(row, column, new QTableWidgetItem);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("ReferencePointsSummary"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addWidget(summary_);
  connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) { emit PointClicked(row); });
}

void PointTableWindow::Show(const catalogue::PointTable& table) {
  for (int row = 0; row < catalogue::MaxReferencePoints; ++row) {
    // The window's fixed sizes index the data, so table.rows must hold MaxReferencePoints rows and
    // each line.cells must hold PointColumns cells.
    const catalogue::PointTableRow& line = table.rows[size_t(row)];
    for (int column = 0; column < catalogue::PointColumns; ++column) {
      QTableWidgetItem* item = table_->item(row, column);
      item->setText(QString::fromStdString(line.cells[size_t(column)]));
      // Bold is set or cleared on every call, so a point that is no longer the worst loses its
      // emphasis.
      QFont font = item->font();
      font.setBold(line.worst);
      item->setFont(font);
      // The worst point stands out in red; the others keep the table's colours.
      item->setForeground(line.worst ? QBrush(QColor(192, 0, 0)) : QBrush());
      item->setToolTip(line.worst ? QStringLiteral("The point that fits worst") : QString());
    }
  }
  summary_->setText(QString::fromStdString(table.summary));
  // Column widths follow the new texts after each Show.
  table_->resizeColumnsToContents();
}

void PointTableWindow::ShowNoMap(const QString& reason) {
  for (int row = 0; row < catalogue::MaxReferencePoints; ++row)
    for (int column = 0; column < catalogue::PointColumns; ++column) {
      // Fonts and colours from an earlier Show stay on the items, but they show nothing without
      // text; the next Show resets them.
      table_->item(row, column)->setText(QString());
      table_->item(row, column)->setToolTip(QString());
    }
  summary_->setText(reason);
}

}  // namespace karovel::ui
