/*
 * Asks for a point's grid easting and northing in a chosen system and returns them as longitude
 * and latitude. The same dialog is shown again after any error message, so what was typed stays
 * until it is accepted or cancelled.
 */
#include "app/grid_position_ask.h"

#include <QComboBox>
#include <QLineEdit>
#include <cmath>

#include "app/grid_coordinates_dialog.h"
#include "georef/coordinate_system.h"
#include "ui/system_question.h"

namespace karovel::app {

namespace {

// Typed in either decimal separator; nothing for any other text.
std::optional<double> TypedNumber(const QString& text) {
  bool ok = false;
  const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

std::optional<GridPosition> AskGridPosition(QWidget* parent, const std::vector<std::string>& systems,
                                            MessageSink& messages) {
  GridCoordinatesDialog dialog(parent, systems);
  GridPosition typed;
  std::string error;
  for (;;) {
    // Cancel ends the loop with nothing.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    typed.choice = dialog.system->currentText().trimmed().toStdString();
    const std::optional<double> easting = TypedNumber(dialog.easting->text());
    const std::optional<double> northing = TypedNumber(dialog.northing->text());
    if (!easting || !northing)
      messages.Show("Grid coordinates: the easting and the northing must be numbers (as 512000 and 5371500)",
                    "Error");
    else if (!georef::GridToLonLat(ui::SystemOfChoice(typed.choice), *easting, *northing, typed.lon,
                                   typed.lat, error))
      messages.Show("Grid coordinates: " + error, "Error");
    else
      return typed;
  }
}

}  // namespace karovel::app
