// karovel-rmp warp and georef: the two GDAL commands. Without GDAL they only say so.
#include <filesystem>
#include <iostream>

#include "catalogue/map_catalogue.h"
#include "image/image_loader.h"
#include "image/row_reader.h"
#include "mapfiles/load_map_files.h"
#include "mapfiles/map_file.h"
#include "tools/commands.h"
#include "tools/options.h"
#ifdef KAROVEL_HAS_GDAL
#include "georef/import_georeferenced.h"
#include "georef/warp_map.h"
#endif

namespace karovel::tools {

namespace {

const char* const kWarpUsage =
    "usage: karovel-rmp warp -o OUT.gmap [--force] FILE...\n"
    "\n"
    "Reads .gmap and .map files as \"Import Map(s)\" does and warps every map with at least 3 active\n"
    "reference points north-up, as \"Warp Selected Map North-Up\" does: an affine fit of the points, the\n"
    "picture resampled (bilinear) onto a latitude/longitude grid at its own resolution and written as\n"
    "NAME-north-up.tif beside it (NAME: the picture's file name without extension). Such a map takes\n"
    "the new picture, its calibration and its points' new pixels; the other maps are kept as they are,\n"
    "each with a message. All maps are written to OUT.gmap. Nothing is written when a map file or a\n"
    "picture cannot be read.\n"
    "  -o OUT.gmap   the map file to write (replaced whole)\n"
    "  --force       replace an existing NAME-north-up.tif (otherwise that map is kept as it is)\n"
    "Exit status: 0 every map warped, 1 a message was shown (OUT.gmap is still written when the map\n"
    "files were read), 2 wrong usage.\n";

const char* const kGeorefUsage =
    "usage: karovel-rmp georef -o OUT.gmap [--force] IMAGE...\n"
    "\n"
    "Makes each georeferenced picture (GeoTIFF, a picture with a world file and perhaps a .prj, any\n"
    "raster GDAL reads) a calibrated map, as \"Import Georeferenced Image(s)\" does. A north-up picture\n"
    "on WGS 84 latitude/longitude is used as it is; any other is warped to EPSG:4326 north-up into\n"
    "NAME-north-up.tif beside it (bilinear, its resolution kept). Each map has the picture's four\n"
    "corner pixels as reference points. The maps are written to OUT.gmap, for \"karovel-rmp build\" or\n"
    "\"Import Map(s)\".\n"
    "  -o OUT.gmap   the map file to write (replaced whole); not written when no map was made\n"
    "  --force       replace an existing NAME-north-up.tif (otherwise that picture is skipped)\n"
    "Exit status: 0 every picture became a map, 1 a message was shown, 2 wrong usage.\n";

const CommandSpec kWarp{"warp", kWarpUsage, {{"-o", "a value"}, {"--force", nullptr}}};
const CommandSpec kGeoref{"georef", kGeorefUsage, {{"-o", "a value"}, {"--force", nullptr}}};

// The parsed -o and operands, or the exit status of a usage error.
std::optional<int> ParseOutputAndFiles(const CommandSpec& command, const Args& args, ParsedArgs& parsed) {
  if (const auto status = ParseArgs(command, args, parsed)) return status;
  if (parsed.Last("-o").empty() || parsed.operands.empty()) return UsageOnly(command);
  return std::nullopt;
}

#ifdef KAROVEL_HAS_GDAL
// The map files only need the pictures' sizes: a picture is decoded when it is warped, and not at all
// by georef, whose maps go to a map file.
void SizesWithoutDecoding(catalogue::MapCatalogue& catalogue) {
  catalogue.imageSize = [](const std::string& path) -> std::optional<std::pair<int32_t, int32_t>> {
    if (const std::unique_ptr<image::RowReader> rows = image::OpenRowReader(path))
      return std::pair{rows->Width(), rows->Height()};
    return georef::PictureSize(path);
  };
}

// The map file written holds full picture paths, as every saved map file does, so that it works from
// any current folder.
void WriteWithFullPaths(catalogue::MapCatalogue& catalogue, const std::string& mapFile) {
  for (int i = 0; i < catalogue.mapCount; ++i) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(catalogue.ImagePath(i), error);
    if (!error) catalogue.grid2.SetCell(i + 1, catalogue::ColFname, full.string());
  }
  mapfiles::WriteMapFileRows(catalogue, 1, catalogue.mapCount, mapFile);
}

// Without --force an existing picture is left alone, with a message.
georef::ChooseTargetFn ReplaceWhenForced(bool force, MessageSink& messages) {
  return [force, &messages](const std::string& path) {
    if (force) return path;
    messages.Show(path + " exists; give --force to replace it", "Error");
    return std::string();
  };
}
#else
int NotBuilt(const CommandSpec& command) {
  std::cerr << "karovel-rmp: the " << command.name << " command is not built (this build has no GDAL)\n";
  return 1;
}
#endif

}  // namespace

int RunWarp(const Args& args) {
  ParsedArgs parsed;
  if (const auto status = ParseOutputAndFiles(kWarp, args, parsed)) return *status;
#ifdef KAROVEL_HAS_GDAL
  StderrMessageSink messages;
  image::ImageHost host;
  host.messages = &messages;
  catalogue::MapCatalogue catalogue;
  SizesWithoutDecoding(catalogue);
  mapfiles::LoadMapFiles(catalogue, host, messages, parsed.operands, RefuseGeoreferencedOzi(messages));
  if (messages.shown) return 1;
  const georef::ChooseTargetFn choose = ReplaceWhenForced(parsed.Has("--force"), messages);
  for (int i = 0; i < catalogue.mapCount; ++i) georef::WarpMapNorthUp(catalogue, i, host, messages, choose);
  WriteWithFullPaths(catalogue, parsed.Last("-o"));
  return messages.shown ? 1 : 0;
#else
  return NotBuilt(kWarp);
#endif
}

int RunGeoref(const Args& args) {
  ParsedArgs parsed;
  if (const auto status = ParseOutputAndFiles(kGeoref, args, parsed)) return *status;
#ifdef KAROVEL_HAS_GDAL
  StderrMessageSink messages;
  image::ImageHost host;
  host.messages = &messages;
  catalogue::MapCatalogue catalogue;
  SizesWithoutDecoding(catalogue);
  const georef::ChooseTargetFn choose = ReplaceWhenForced(parsed.Has("--force"), messages);
  for (const std::string& file : parsed.operands)
    georef::ImportGeoreferencedImage(catalogue, host, messages, file, choose);
  if (catalogue.mapCount > 0) WriteWithFullPaths(catalogue, parsed.Last("-o"));
  return messages.shown || catalogue.mapCount == 0 ? 1 : 0;
#else
  return NotBuilt(kGeoref);
#endif
}

}  // namespace karovel::tools
