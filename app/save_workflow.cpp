/*
 * Saves map-list rows to a map file chosen in a file dialog and tells the caller whether the whole
 * list or only part of it was written. LoadedFromOneMapFile names the one map file that every row
 * came from, if there is one.
 */
#include "app/save_workflow.h"

#include "mapfiles/map_file.h"
#include "ui/map_list_rules.h"

namespace karovel::app {

Saved SaveMapRows(ui::FileDialog& dialog, const catalogue::MapCatalogue& maps, int firstRow, int lastRow,
                  const std::string& offered) {
  dialog.filter = mapfiles::MapFileFilter;
  dialog.defaultExtension = mapfiles::MapFileDefaultExtension;
  dialog.fileName = offered;
  // Cancelling the dialog writes nothing.
  if (!dialog.Execute()) return Saved::Nothing;
  // The extension is added to the typed name as the save rules require.
  const std::string path = ui::WithSaveExtension(dialog.fileName, dialog.defaultExtension);
  mapfiles::WriteMapFileRows(maps, firstRow, lastRow, path);
  // All only when the rows run from 1 to mapCount; a saved subrange is Some.
  return firstRow == 1 && lastRow == maps.mapCount ? Saved::All : Saved::Some;
}

Saved SaveAllMapRows(ui::FileDialog& dialog, const catalogue::MapCatalogue& maps, MessageSink& messages,
                     const std::string& offered) {
  // An empty list is refused before any dialog appears.
  if (maps.mapCount == 0) {
    messages.Show(ui::NoMapsToSaveMessage, "Error");
    return Saved::Nothing;
  }
  return SaveMapRows(dialog, maps, 1, maps.mapCount, offered);
}

std::string LoadedFromOneMapFile(const catalogue::MapCatalogue& maps) {
  std::string file;
  for (int row = 1; row <= maps.mapCount; ++row) {
    const std::string& from = maps.grid2.Cell(row, catalogue::ColMname);
    // A name the save would not extend already ends in .gmap, in any letter case.
    const bool gmap = !from.empty() && ui::WithSaveExtension(from, mapfiles::MapFileDefaultExtension) == from;
    // Any row not from a .gmap file, or from a different file (compared exactly, letter case
    // included), gives an empty result; so does an empty list.
    if (!gmap || (!file.empty() && from != file)) return std::string();
    file = from;
  }
  return file;
}

}  // namespace karovel::app
