#pragma once
// The subcommands of karovel-rmp. Each returns the exit status: 0 success, 1 an error was shown,
// 2 wrong usage.
#include <cstdint>
#include <string>
#include <vector>

#include "base/message_sink.h"
#include "base/same_file.h"
#include "catalogue/map_catalogue.h"
#include "mapfiles/load_map_files.h"

namespace karovel::tools {

using Args = std::vector<std::string>;  // the arguments after the subcommand's name

int RunImage(const Args& args);
int RunMaps(const Args& args);
int RunBuild(const Args& args);
// RunBuild with fewer tiles a layer than the container's 7099, so that tests split small maps.
int RunBuildWithLayerTiles(const Args& args, int32_t layerTiles);
// The "Error" text of a build whose map files hold no map.
std::string NoMapsMessage(const std::vector<std::string>& mapFiles, const std::string& rmpPath);
int RunInspect(const Args& args);
int RunWarp(const Args& args);    // GDAL; without it says it is not built
int RunGeoref(const Args& args);  // GDAL; without it says it is not built
int RunGrid(const Args& args);    // GDAL and OpenCV; without them says it is not built

// Prints "caption: text" on stderr for each message and remembers that one other than a warning was
// shown (the command then exits 1).
class StderrMessageSink : public MessageSink {
 public:
  void Show(const std::string& text, const std::string& caption) override;
  bool shown = false;
};

// False after an "Error" when an output of the run would replace one of its inputs or another output,
// or cannot be written at all (OutputProblem).
bool OutputAllowed(const RunFiles& files, MessageSink& messages);

// Refuses each .map file that only the georeferenced import places (caption "Error"), pointing to
// georef: maps, warp and build must not place it by its corners.
mapfiles::GeoreferencedOziFn RefuseGeoreferencedOzi(MessageSink& messages);

}  // namespace karovel::tools
