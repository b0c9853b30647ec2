#pragma once
// The "Reference Points" window: a table of the selected map's points with their residuals, beside the
// main window. Clicking a row asks for that point.
#include <QLabel>
#include <QTableWidget>
#include <QWidget>

#include "catalogue/residuals.h"

namespace karovel::ui {

class PointTableWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PointTableWindow(QWidget* parent);

  void Show(const catalogue::PointTable& table);
  // Shows no map: empty cells and the reason.
  void ShowNoMap(const QString& reason);
  QTableWidget* Table() { return table_; }
  QLabel* Summary() { return summary_; }

 signals:
  void PointClicked(int point);

 private:
  QTableWidget* table_;
  QLabel* summary_;
};

}  // namespace karovel::ui
