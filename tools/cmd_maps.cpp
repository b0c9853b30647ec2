/*
 * Loads the given .gmap and OziExplorer .map files into one catalogue as the window's import does.
 * It then writes on stdout either the whole catalogue as .gmap text or, with --residuals, each
 * map's residual lines. A PlatformError ends the import but keeps the maps read so far. When
 * stdout is a regular file, it is compared with the inputs and the maps' pictures first, and a
 * clash stops the run before any text goes out.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "base/platform_error.h"
#include "catalogue/map_catalogue.h"
#include "catalogue/residuals.h"
#include "image/image_loader.h"
#include "mapfiles/load_map_files.h"
#include "mapfiles/map_file.h"
#include "tools/commands.h"
#include "tools/options.h"

namespace karovel::tools {

namespace {

const char* const kMapsUsage =
    "usage: karovel-rmp maps [--residuals] FILE...\n"
    "\n"
    "Reads .gmap map files and OziExplorer .map files as \"Import Map(s)\" does (other files are\n"
    "skipped), loading each map's image, and writes all maps on stdout in the .gmap format, as\n"
    "\"Save All Maps\" would. Messages go to stderr.\n"
    "  --residuals   instead, per active point of each calibrated map how far its calibration misses it:\n"
    "                NAME<TAB>POINT<TAB>DX<TAB>DY<TAB>METRES (pixels, metres on WGS 84), then\n"
    "                NAME<TAB>rms<TAB>PIXELS<TAB>METRES; nothing for uncalibrated maps. For a turned or\n"
    "                projected map (its points fit a warp far better) the warp's fit is measured\n"
    "Exit status: 0 success, 1 a message was shown or a file could not be read, 2 wrong usage.\n";

const CommandSpec kMaps{"maps", kMapsUsage, {{"--residuals", nullptr}}};

// The file stdout was sent to, when it is a regular file; "" otherwise.
std::string StdoutFile() {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return std::string();
  std::error_code error;
  const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/fd/1", error);
  return error ? std::string("/dev/stdout") : file.string();
}

}  // namespace

int RunMaps(const Args& args) {
  ParsedArgs parsed;
  if (const auto status = ParseArgs(kMaps, args, parsed)) return *status;
  const std::vector<std::string>& files = parsed.operands;
  if (files.empty()) return UsageOnly(kMaps);

  StderrMessageSink messages;
  image::ImageHost host;
  host.messages = &messages;
  catalogue::MapCatalogue catalogue;
  bool failed = false;
  try {
    mapfiles::LoadMapFiles(catalogue, host, messages, files, RefuseGeoreferencedOzi(messages));
  } catch (const PlatformError& e) {
    // The import ends here as in the window; the maps read so far are still written.
    messages.Show(e.what(), "Error");
    failed = true;
  }
  // Sent into a file it reads, the text would replace a map file or a picture.
  if (const std::string out = StdoutFile(); !out.empty()) {
    std::vector<std::string> inputs = files;
    // The maps' pictures count as inputs too, since the text could overwrite a picture the maps
    // refer to.
    for (const std::string& picture : catalogue::PicturesOf(catalogue)) inputs.push_back(picture);
    if (const std::optional<std::string> clash = OutputClash({inputs, {out}})) {
      messages.Show(*clash, "Error");
      return 1;
    }
  }
  // The text is built whole and written at once, so a refused run prints nothing on stdout.
  std::string text;
  if (parsed.Has("--residuals")) {
    // Maps are indexed from 0 here; each map's lines come from its catalogue entry and its points.
    for (int i = 0; i < catalogue.mapCount; ++i)
      text += catalogue::ResidualLines(
          catalogue.Name(i),
          catalogue::ResidualsInUse(catalogue.entries[size_t(i)], catalogue.points[size_t(i)]));
  } else {
    // Rows 1 to mapCount, that is every map read.
    text = mapfiles::MapFileText(catalogue, 1, catalogue.mapCount);
  }
  std::cout.write(text.data(), std::streamsize(text.size()));
  std::cout.flush();
  // Status 1 also follows any message shown while loading, even though the text was written.
  return failed || messages.shown ? 1 : 0;
}

}  // namespace karovel::tools
