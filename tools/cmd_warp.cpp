// karovel-rmp warp and georef: the two GDAL commands. Without GDAL they only say so.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include "base/file_io.h"
#include "base/platform_error.h"
#include "catalogue/map_catalogue.h"
#include "image/image_loader.h"
#include "image/row_reader.h"
#include "mapfiles/load_map_files.h"
#include "mapfiles/map_file.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/terminal_bar.h"
#ifdef KAROVEL_HAS_GDAL
#include "georef/coordinate_system.h"
#include "georef/import_georeferenced.h"
#include "georef/map_limits.h"
#include "georef/warp_map.h"
#endif

namespace karovel::tools {

namespace {

// The map file is written even when a map is kept with a message, which is why status 1 can come
// with OUT.gmap written.
const char* const kWarpUsage =
    "usage: karovel-rmp warp -o OUT.gmap [--force] [--out-dir DIR] [--crs CRS] FILE...\n"
    "\n"
    "Reads .gmap and .map files as \"Import Map(s)\" does and warps every map with at least 3 active\n"
    "reference points north-up, as \"Warp Selected Map North-Up\" does: an affine fit of the points, the\n"
    "picture resampled (bilinear) onto a latitude/longitude grid at its own resolution and written as\n"
    "NAME-north-up.tif beside it (NAME: the picture's file name without extension). Such a map takes\n"
    "the new picture, its calibration and its points' new pixels. A map across longitude 180 becomes\n"
    "two, NAME-west and NAME-east, each warped on its side of the line into NAME-north-up-west.tif and\n"
    "NAME-north-up-east.tif, with its four corners as points. The other maps are kept as they are,\n"
    "each with a message. All maps are written to OUT.gmap. Nothing is written when a map file or a\n"
    "picture cannot be read. The pictures are lossless (Deflate) GeoTIFFs, read by rows like any\n"
    "other; a progress bar goes to stderr when it is a terminal.\n"
    "  -o OUT.gmap   the map file to write (replaced whole)\n"
    "  --force       replace an existing NAME-north-up.tif (otherwise that map is kept as it is)\n"
    "  --out-dir DIR write the NAME-north-up.tif pictures into DIR instead of beside their pictures\n"
    "  --crs CRS     the maps' own coordinate system (\"EPSG:32632\", \"UTM 32N\", a name such as\n"
    "                \"WGS 84 / UTM zone 32N\", a PROJ string, WKT or a .prj file): the points'\n"
    "                latitude/longitude are transformed into it and fitted there,\n"
    "                where a printed map is linear, and each map's residuals go to stdout as\n"
    "                \"NAME: fitted in CRS: RMS 0.12 px (0.60 m), largest 0.20 px (1.00 m) at point 2\"\n"
    "Exit status: 0 every map warped, 1 a message was shown (OUT.gmap is still written when the map\n"
    "files were read), 2 wrong usage.\n";

const char* const kGeorefUsage =
    "usage: karovel-rmp georef -o OUT.gmap [--force] [--bands R,G,B] [--out-dir DIR] [--transform T]\n"
    "       [--uncompressed] IMAGE...\n"
    "\n"
    "Makes each georeferenced picture (GeoTIFF, a picture with a world file and perhaps a .prj, an\n"
    "OziExplorer .map file in any datum and projection GDAL reads, any raster GDAL reads) a calibrated\n"
    "map, as \"Import Georeferenced Image(s)\" does. A north-up 8-bit\n"
    "grey, palette or RGB picture on WGS 84 latitude/longitude is used as it is; any other is warped\n"
    "to EPSG:4326 north-up into NAME-north-up.tif beside it (bilinear, its resolution kept). Each\n"
    "map has the picture's four corner pixels as reference points. The maps are written to OUT.gmap,\n"
    "for \"karovel-rmp build\" or \"Import Map(s)\". A grey picture becomes grey RGB, a picture of\n"
    "more bands takes bands 1, 2, 3 as red, green, blue; samples wider than 8 bits are scaled to 8\n"
    "bits from each band's lowest to highest value (with a warning); transparent and no-data pixels\n"
    "become black. The pictures are lossless (Deflate) GeoTIFFs; a progress bar goes to stderr when\n"
    "it is a terminal. A picture without georeferencing of its own is placed by its points file\n"
    "IMAGE.points (as \"karovel-rmp grid\" writes it).\n"
    "  -o OUT.gmap   the map file to write (replaced whole); not written when no map was made\n"
    "  --force       replace an existing NAME-north-up.tif (otherwise that picture is skipped)\n"
    "  --bands R,G,B the bands taken as red, green and blue (for example 4,3,2)\n"
    "  --out-dir DIR write the NAME-north-up.tif pictures into DIR instead of beside their pictures\n"
    "  --transform T how a picture placed by GCPs is warped: poly1, poly2 or poly3 (a polynomial of\n"
    "                that order), tps (a thin-plate spline through every GCP) or auto (the default:\n"
    "                the lowest order whose RMS is within the GCPs' own accuracy, at most 1 px, else\n"
    "                a spline from 10 GCPs on); each\n"
    "                such picture's fit goes to stdout as \"NAME: polynomial of order 1: RMS 0.12 px\n"
    "                (0.60 m), largest 0.20 px (1.00 m) at point 2\", with a warning above 1 px RMS\n"
    "  --uncompressed write the pictures raw (about 2.3 times larger), quicker to write and for a\n"
    "                build that follows to read\n"
    "Exit status: 0 every picture became a map, 1 a message was shown, 2 wrong usage.\n";

// --force is a flag with no value description; the other three options take a value.
const CommandSpec kWarp{
    "warp",
    kWarpUsage,
    {{"-o", "a value"}, {"--force", nullptr}, {"--out-dir", "a folder"}, {"--crs", "a value"}}};
const CommandSpec kGeoref{"georef",
                          kGeorefUsage,
                          {{"-o", "a value"},
                           {"--force", nullptr},
                           {"--bands", "a value"},
                           {"--out-dir", "a folder"},
                           {"--transform", "a value"},
                           {"--uncompressed", nullptr}}};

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
  // The size comes from a row reader when one opens the picture and otherwise from
  // georef::PictureSize. Both commands install it before the catalogue takes any map.
  catalogue.imageSize = [](const std::string& path) -> std::optional<std::pair<int32_t, int32_t>> {
    if (const std::unique_ptr<image::RowReader> rows = image::OpenRowReader(path))
      return std::pair{rows->Width(), rows->Height()};
    return georef::PictureSize(path);
  };
}

// Progress shown while one picture is warped, the bar cleared before any message.
struct WarpProgress {
  // The bar is attached to the progress at construction and the progress is marked visible from
  // the start.
  WarpProgress() {
    bar.Attach(progress);
    progress.progressVisible = true;
  }
  // Showing 0 with visibility off clears the bar after each picture, before the messages printed
  // between pictures.
  void Done() { bar.Show(0, false); }
  TerminalBar bar;
  Progress progress;
};

// The map file written holds full picture paths, as every saved map file does, so that it works from
// any current folder.
void WriteWithFullPaths(catalogue::MapCatalogue& catalogue, const std::string& mapFile) {
  // Row i + 1 of grid2 holds map i; when a path cannot be made absolute, its cell keeps the path
  // it had.
  for (int i = 0; i < catalogue.mapCount; ++i) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(catalogue.ImagePath(i), error);
    if (!error) catalogue.grid2.SetCell(i + 1, catalogue::ColFname, full.string());
  }
  mapfiles::WriteMapFileRows(catalogue, 1, catalogue.mapCount, mapFile);
}

// The pictures one run writes: never one file twice.
struct RunTargets {
  // existed is filled before anything is written, so it stays the list of files the run must never
  // delete.
  bool force = false;
  std::set<std::string> written;
  std::set<std::string> existed;  // of the planned pictures, those there before the run
  void Wrote(const std::string& path) { written.insert(path); }
  // A planned picture, after the map file in outputs: one that exists is written only with --force.
  void Plan(const std::string& path, std::vector<std::string>& outputs) {
    // Recorded even with --force, so RemoveNew keeps a file that existed before the run although
    // --force replaced it.
    if (FileExists(path)) existed.insert(path);
    // Two maps' pictures of one name are written as NAME-north-up.tif and NAME-north-up-2.tif: once here.
    if ((force || !existed.count(path)) &&
        std::find(outputs.begin() + 1, outputs.end(), path) == outputs.end())
      outputs.push_back(path);
  }
  // Takes back the pictures this run made when its map file cannot be written.
  void RemoveNew() const {
    // Only pictures both written in this run and absent before it are removed.
    for (const std::string& path : written)
      if (!existed.count(path)) std::filesystem::remove(path);
  }
};

// The map file comes last: when it cannot be written, the pictures this run made go too.
bool WriteMapFileLast(catalogue::MapCatalogue& catalogue, const std::string& mapFile, const RunTargets& run,
                      MessageSink& messages) {
  // A PlatformError from writing the map file removes this run's new pictures and is shown; false
  // tells the caller, though messages.shown already carries the failure.
  try {
    WriteWithFullPaths(catalogue, mapFile);
    return true;
  } catch (const PlatformError& e) {
    run.RemoveNew();
    messages.Show(e.what(), "Error");
    return false;
  }
}

// The files a warp of the catalogue's maps reads and writes.
RunFiles WarpFiles(const catalogue::MapCatalogue& catalogue, const ParsedArgs& parsed,
                   const georef::WarpSettings& settings, RunTargets& run) {
  // Inputs are the map files and every map's picture; outputs start with -o, followed by each
  // picture a warp would make.
  RunFiles files{parsed.operands, {parsed.Last("-o")}};
  // Refusals met while counting pictures go to this sink, so they are not shown twice.
  RecordingMessageSink quiet;  // each map's refusal is shown when it is warped
  for (int i = 0; i < catalogue.mapCount; ++i) {
    files.inputs.push_back(catalogue.ImagePath(i));
    // Zero pictures means the map will not be warped; one is NAME-north-up.tif; two are the halves
    // of a map across longitude 180, named from the single target by HalfPath.
    const int pictures = georef::WarpedPictureCount(catalogue, i, quiet, settings);
    const std::string target = georef::NorthUpPath(catalogue.ImagePath(i), settings.outDir);
    if (pictures == 1) run.Plan(target, files.outputs);
    for (size_t k = 0; pictures == 2 && k < 2; ++k)
      run.Plan(georef::HalfPath(target, georef::SideOf180(k)), files.outputs);
  }
  return files;
}

// Asked for a picture that exists: one written earlier in this run gives way to NAME-north-up-2.tif (or
// the next number free in this run); an existing file is replaced only with --force, else left alone
// with a message.
georef::ChooseTargetFn ChooseTarget(RunTargets& run, MessageSink& messages) {
  // The lambda holds run and messages by reference, so both must outlive every call; RunWarp and
  // RunGeoref keep them in scope until they return.
  return [&run, &messages](const std::string& path) {
    std::string target = path;
    // The path is taken to end in ".tif": "d/m-north-up.tif" gives the stem "d/m-north-up", and a
    // second map in this run gets "d/m-north-up-2.tif", then "-3" and so on.
    const std::string stem = path.substr(0, path.size() - 4);  // less ".tif"
    for (int n = 2; run.written.count(target) != 0; ++n) target = stem + "-" + std::to_string(n) + ".tif";
    // An empty string refuses the target, with the message shown here.
    if (run.force || !FileExists(target)) return target;
    messages.Show(target + " exists; give --force to replace it", "Error");
    return std::string();
  };
}

// The files a georef run reads and writes.
RunFiles GeorefFiles(const ParsedArgs& parsed, const georef::WarpSettings& settings, RunTargets& run) {
  // Inputs are every source file each operand brings; outputs are -o and the planned warped
  // pictures.
  RunFiles files{{}, {parsed.Last("-o")}};
  RecordingMessageSink quiet;  // each picture's refusal is shown when it is imported
  for (const std::string& file : parsed.operands)
    for (const std::string& source : georef::GeoreferencedSourceFiles(file)) files.inputs.push_back(source);
  for (const std::string& file : parsed.operands)
    if (const auto targets = georef::GeoreferencedImportTargets(file, quiet, settings))
      for (const std::string& target : *targets) run.Plan(target, files.outputs);
  return files;
}

// A folder given with --out-dir must exist: nothing is written otherwise.
bool OutDirUsable(const ParsedArgs& parsed, MessageSink& messages) {
  const std::string dir = parsed.Last("--out-dir");
  std::error_code error;
  // Without --out-dir there is nothing to check; a folder whose state cannot be read counts as
  // missing.
  if (!parsed.Has("--out-dir") || std::filesystem::is_directory(dir, error)) return true;
  messages.Show("The folder " + dir + " given with --out-dir does not exist; nothing was written", "Error");
  return false;
}
#endif

}  // namespace

// --crs and --out-dir are checked first, then the map files against -o before they are read; only
// a load without messages goes on to plan and check the pictures.
int RunWarp(const Args& args) {
  ParsedArgs parsed;
  if (const auto status = ParseOutputAndFiles(kWarp, args, parsed)) return *status;
#ifdef KAROVEL_HAS_GDAL
  georef::WarpSettings settings;
  settings.crs = parsed.Last("--crs");
  // The system is resolved here only to refuse a bad --crs as wrong usage; settings keeps the text
  // as given.
  if (std::string error; parsed.Has("--crs") && georef::CoordinateSystemWkt(settings.crs, error).empty())
    return UsageError(kWarp, "--crs: " + error);
  StderrMessageSink messages;
  if (!OutDirUsable(parsed, messages)) return 1;
  if (!OutputAllowed({parsed.operands, {parsed.Last("-o")}}, messages)) return 1;
  image::ImageHost host;
  host.messages = &messages;
  catalogue::MapCatalogue catalogue;
  SizesWithoutDecoding(catalogue);
  mapfiles::LoadMapFiles(catalogue, host, messages, parsed.operands, RefuseGeoreferencedOzi(messages));
  // Any message during loading stops the run before a picture or the map file is written.
  if (messages.shown) return 1;
  RunTargets run;
  run.force = parsed.Has("--force");
  const georef::ChooseTargetFn choose = ChooseTarget(run, messages);
  settings.outDir = parsed.Last("--out-dir");
  settings.splitAt180 = true;
  // A second check, now with the planned pictures as outputs, so no warp writes over an input or
  // the map file.
  if (!OutputAllowed(WarpFiles(catalogue, parsed, settings, run), messages)) return 1;
  WarpProgress shown;
  // The maps read; a map split at longitude 180 adds its east half after them.
  for (int i = 0, count = catalogue.mapCount; i < count; ++i) {
    georef::FitResiduals residuals;
    const int before = catalogue.mapCount;
    const georef::WarpRequest request{
        .settings = settings, .chooseTarget = choose, .progress = &shown.progress, .residuals = &residuals};
    const bool warped = georef::WarpMapNorthUp(catalogue, i, host, messages, request);
    shown.Done();
    // After a warp, map i's image path is its new picture; maps added by a split are recorded too,
    // so RemoveNew can take them back.
    if (warped) run.Wrote(catalogue.ImagePath(i));
    for (int added = before; added < catalogue.mapCount; ++added) run.Wrote(catalogue.ImagePath(added));
    // Residuals are printed only for maps fitted in a --crs system.
    if (warped && !settings.crs.empty())
      std::cout << catalogue.Name(i) << ": fitted in " << settings.crs << ": "
                << georef::ResidualSummary(residuals) << "\n";
  }
  // The map file is written even when some maps were kept with a message; the exit status comes
  // from messages.shown.
  WriteMapFileLast(catalogue, parsed.Last("-o"), run, messages);
  return messages.shown ? 1 : 0;
#else
  return NotBuilt(kWarp);
#endif
}

int RunGeoref(const Args& args) {
  ParsedArgs parsed;
  if (const auto status = ParseOutputAndFiles(kGeoref, args, parsed)) return *status;
  // The default "1,2,3" is parsed as well, and settings.bands is set only when --bands was given,
  // leaving it unset otherwise.
  const std::optional<std::array<int, 3>> bands = BandNumbers(parsed.Last("--bands", "1,2,3"));
  if (!bands) return UsageError(kGeoref, "--bands takes three band numbers, as 4,3,2");
#ifdef KAROVEL_HAS_GDAL
  georef::WarpSettings settings;
  if (parsed.Has("--bands")) settings.bands = bands;
  // Without --transform the choice is "auto".
  const std::optional<georef::GcpTransform> transform =
      georef::GcpTransformNamed(parsed.Last("--transform", "auto"));
  if (!transform) return UsageError(kGeoref, "--transform takes auto, poly1, poly2, poly3 or tps");
  settings.transform = *transform;
  // Compression is on unless --uncompressed is given.
  settings.compressed = !parsed.Has("--uncompressed");
  StderrMessageSink messages;
  if (!OutDirUsable(parsed, messages)) return 1;
  image::ImageHost host;
  host.messages = &messages;
  catalogue::MapCatalogue catalogue;
  SizesWithoutDecoding(catalogue);
  RunTargets run;
  run.force = parsed.Has("--force");
  const georef::ChooseTargetFn choose = ChooseTarget(run, messages);
  settings.outDir = parsed.Last("--out-dir");
  // Pictures are planned from each operand before any import and checked against the inputs and
  // -o.
  if (!OutputAllowed(GeorefFiles(parsed, settings, run), messages)) return 1;
  WarpProgress shown;
  for (const std::string& file : parsed.operands) {
    std::optional<georef::GcpFit> fit;
    const int before = catalogue.mapCount;
    georef::ImportGeoreferencedImage(
        catalogue, host, messages, file,
        {.settings = settings, .chooseTarget = choose, .progress = &shown.progress, .gcpFit = &fit});
    shown.Done();
    // A file that added no map has nothing to record or report.
    if (catalogue.mapCount == before) continue;
    // Every map the file added has its picture recorded as written, for RemoveNew.
    for (int i = before; i < catalogue.mapCount; ++i) run.Wrote(catalogue.ImagePath(i));
    // The fit summary goes with the first map this file added.
    if (fit) std::cout << catalogue.Name(before) << ": " << georef::GcpFitSummary(*fit) << "\n";
  }
  // No map file is written when no map was made; the status is then 1.
  if (catalogue.mapCount > 0) WriteMapFileLast(catalogue, parsed.Last("-o"), run, messages);
  return messages.shown || catalogue.mapCount == 0 ? 1 : 0;
#else
  return NotBuilt(kGeoref);
#endif
}

}  // namespace karovel::tools
