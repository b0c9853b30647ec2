#pragma once
// Grid Coordinates' dialog (GDAL builds): an easting and northing in a coordinate system, asked until
// what is typed can be read, as longitude and latitude.
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "base/message_sink.h"

namespace karovel::app {

// A grid position the user typed, as the system chosen and longitude/latitude.
struct GridPosition {
  std::string choice;
  double lon = 0, lat = 0;
};

// What cannot be read is said, and the dialog (offering systems) opens again with what was typed;
// nothing when cancelled.
std::optional<GridPosition> AskGridPosition(QWidget* parent, const std::vector<std::string>& systems,
                                            MessageSink& messages);

}  // namespace karovel::app
