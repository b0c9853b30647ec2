/*
 * Builds the Grid Coordinates dialog: an editable system list filled with the given choices,
 * easting and northing fields, and OK and Cancel bound to accept and reject. The widgets are
 * public fields, so the caller reads the system and the values after exec() returns. Each widget
 * has an object name, so it can be found by that name.
 */
#include "app/grid_coordinates_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace karovel::app {

GridCoordinatesDialog::GridCoordinatesDialog(QWidget* parent, const std::vector<std::string>& systems)
    : QDialog(parent) {
  setObjectName(QStringLiteral("GridCoordinatesDialog"));
  setWindowTitle(QString::fromLatin1(GridCoordinatesTitle));
  system = new QComboBox(this);
  system->setObjectName(QStringLiteral("GridSystem"));
  // Editable, so a code not among the choices may be typed.
  system->setEditable(true);
  for (const std::string& s : systems) system->addItem(QString::fromStdString(s));
  system->setMinimumContentsLength(28);
  easting = new QLineEdit(this);
  easting->setObjectName(QStringLiteral("GridEasting"));
  northing = new QLineEdit(this);
  northing->setObjectName(QStringLiteral("GridNorthing"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Coordinate system:"), system);
  form->addRow(QStringLiteral("Easting:"), easting);
  form->addRow(QStringLiteral("Northing:"), northing);
  form->addRow(buttons);
  easting->setFocus();
}

}  // namespace karovel::app
