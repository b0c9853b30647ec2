/*
 * Builds the question Find Grid Crossings asks: an editable list of coordinate systems with the
 * first choice selected, and a line holding the interval shown on opening. A hint, OK and Cancel
 * sit below them in one form. Each widget is given an object name, so it can be found by that
 * name. The dialog only builds the widgets; the caller reads the system's text and the interval's
 * text after the dialog is accepted.
 */
#include "app/grid_crossings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace karovel::app {

GridCrossingsDialog::GridCrossingsDialog(QWidget* parent, const std::vector<std::string>& systems,
                                         const std::string& typed)
    : QDialog(parent) {
  setObjectName(QStringLiteral("GridCrossingsDialog"));
  setWindowTitle(QString::fromLatin1(FindGridCrossingsTitle));
  system = new QComboBox(this);
  system->setObjectName(QStringLiteral("GridCrossingsSystem"));
  // Editable, so the system's text may be something typed rather than one of the choices.
  system->setEditable(true);
  for (const std::string& s : systems) system->addItem(QString::fromStdString(s));
  system->setMinimumContentsLength(28);
  interval = new QLineEdit(QString::fromStdString(typed), this);
  interval->setObjectName(QStringLiteral("GridCrossingsInterval"));
  auto* hint = new QLabel(
      QStringLiteral("Between two printed lines, in the system's units: metres (1000 for a kilometre "
                     "grid), or degrees for a graticule (5' or 0.0833333)."),
      this);
  hint->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Coordinate system:"), system);
  form->addRow(QStringLiteral("Interval:"), interval);
  form->addRow(hint);
  form->addRow(buttons);
  // The interval gets the focus with all its text selected, so typing a number replaces the
  // interval shown.
  interval->setFocus();
  interval->selectAll();
}

}  // namespace karovel::app
