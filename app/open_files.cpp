/*
 * Cuts a file list into consecutive runs of one kind for the imports. With PicturesFirst, a stable
 * partition moves the pictures ahead and keeps each group's order. For example, a.map, b.jpg,
 * c.map gives three runs by name but two with PicturesFirst.
 */
#include "app/open_files.h"

#include <algorithm>
#include <functional>

#include "mapfiles/load_map_files.h"

namespace karovel::app {

std::vector<FileRun> FileRuns(const std::vector<std::string>& files, FilesAs as) {
  const auto isMapFile = [as](const std::string& file) {
    // Pictures and MapFiles decide by the choice alone and ignore the names.
    if (as == FilesAs::Pictures || as == FilesAs::MapFiles) return as == FilesAs::MapFiles;
    return mapfiles::KindOfMapFile(file) != mapfiles::MapFileKind::None;
  };
  std::vector<std::string> ordered = files;
  if (as == FilesAs::PicturesFirst)
    std::stable_partition(ordered.begin(), ordered.end(), std::not_fn(isMapFile));
  std::vector<FileRun> runs;
  for (const std::string& file : ordered) {
    const bool mapFile = isMapFile(file);
    // A run starts at the first file and at each change of kind. An empty list gives no runs.
    if (runs.empty() || runs.back().mapFiles != mapFile) runs.push_back({mapFile, {}});
    runs.back().files.push_back(file);
  }
  return runs;
}

}  // namespace karovel::app
