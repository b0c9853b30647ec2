#pragma once
// Find Grid Crossings' question: the coordinate system of the sheet's printed grid and the interval
// between its lines.
#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace karovel::app {

inline constexpr const char* FindGridCrossingsTitle = "Find Grid Crossings";

class GridCrossingsDialog : public QDialog {
 public:
  // systems: the choices of the editable system list, the first selected; interval: the text shown.
  GridCrossingsDialog(QWidget* parent, const std::vector<std::string>& systems, const std::string& interval);

  QComboBox* system = nullptr;
  QLineEdit* interval = nullptr;
};

}  // namespace karovel::app
