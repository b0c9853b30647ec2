#pragma once
// File > Map > Grid Coordinates...: the easting and northing of the current point read off a sheet's
// grid, in a coordinate system (a UTM zone or any code GDAL takes), to fill its latitude and longitude.
#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace karovel::app {

inline constexpr const char* GridCoordinatesTitle = "Grid Coordinates";

class GridCoordinatesDialog : public QDialog {
 public:
  // systems: the choices of the editable system list, the first selected.
  GridCoordinatesDialog(QWidget* parent, const std::vector<std::string>& systems);

  QComboBox* system = nullptr;
  QLineEdit* easting = nullptr;
  QLineEdit* northing = nullptr;
};

}  // namespace karovel::app
