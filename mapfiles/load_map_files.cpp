/*
 * Sends each chosen file to the reader for its kind, judged by its extension alone. A .map file
 * whose import reports that it needs a georeferenced import is passed to the caller's callback
 * with the cause.
 */
#include "mapfiles/load_map_files.h"

#include "base/file_io.h"
#include "mapfiles/map_file.h"
#include "mapfiles/ozi_import.h"

namespace karovel::mapfiles {

MapFileKind KindOfMapFile(const std::string& fileName) {
  std::string name = FileNamePart(fileName);
  // Only the file-name part is searched, so a dot in a folder name never counts, and the last dot
  // wins: "old.maps.GMAP" gives ".GMAP", which becomes ".gmap".
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return MapFileKind::None;
  std::string extension = name.substr(dot);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');  // ASCII only, whatever the locale
  if (extension == ".gmap") return MapFileKind::MapFile;
  if (extension == ".map") return MapFileKind::OziMap;
  return MapFileKind::None;
}

void LoadMapFiles(catalogue::MapCatalogue& catalogue, image::ImageHost& host, MessageSink& messages,
                  const std::vector<std::string>& fileNames, const GeoreferencedOziFn& needsGeoreferencing) {
  for (const std::string& fileName : fileNames) {
    switch (KindOfMapFile(fileName)) {
      case MapFileKind::MapFile:
        ReadMapFile(catalogue, host, messages, fileName);
        break;
      case MapFileKind::OziMap:
        // The callback runs only when the outcome asks for it.
        if (const OziOutcome ozi = ImportOziMap(catalogue, host, messages, fileName);
            ozi.needsGeoreferencedImport)
          needsGeoreferencing(fileName, ozi.cause);
        break;
      case MapFileKind::None:
        break;
    }
  }
}

}  // namespace karovel::mapfiles
