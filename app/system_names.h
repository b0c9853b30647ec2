#pragma once
// What the warp's coordinate-system question needs from GDAL (GDAL builds only): the systems of PROJ's
// database found by their names, and whether a typed system can be read at all.
#include <string>

#include "base/message_sink.h"
#include "ui/system_question.h"

namespace karovel::app {

// The geographic and projected systems whose name or code holds every word typed, as the list shows them.
ui::SystemSearch DatabaseSystemSearch();

// Accepts latitude/longitude and any system GDAL reads; otherwise says so for the map named mapName.
ui::SystemCheck ReadableSystemCheck(const std::string& mapName, MessageSink& messages);

}  // namespace karovel::app
