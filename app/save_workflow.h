#pragma once
// Save Selected Map, Save All Maps and the save offered before unsaved maps go: the .gmap file asked
// through the save dialog, then written whole. Toolkit-free (see app/workflow.h).
#include <string>

#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "ui/file_dialog.h"

namespace karovel::app {

// What a save wrote: nothing (the user cancelled, or no map), some maps, or every map (the document has
// nothing unsaved then).
enum class Saved { Nothing, Some, All };

// Asks for a .gmap file (offering the name offered) and writes the records of grid rows first to last.
Saved SaveMapRows(ui::FileDialog& dialog, const catalogue::MapCatalogue& maps, int firstRow, int lastRow,
                  const std::string& offered = std::string());
// Save All Maps; Nothing, with a message, when there is no map.
Saved SaveAllMapRows(ui::FileDialog& dialog, const catalogue::MapCatalogue& maps, MessageSink& messages,
                     const std::string& offered = std::string());
// The .gmap file every map was loaded from, when they all came from one; else "".
std::string LoadedFromOneMapFile(const catalogue::MapCatalogue& maps);

}  // namespace karovel::app
