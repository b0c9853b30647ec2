#include <unistd.h>

#include <iostream>

#include "base/platform_error.h"
#include "base/same_file.h"
#include "catalogue/map_catalogue.h"
#include "image/image_loader.h"
#include "image/row_reader.h"
#include "mapfiles/load_map_files.h"
#include "rmp/build_choices.h"
#include "rmp/build_rmp.h"
#include "rmp/fill_colour.h"
#include "rmp/overview.h"
#include "rmp/tile_stream.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/terminal_bar.h"

namespace karovel::tools {

namespace {

// The usage text: the build choices' lines come from their table, between the options of the command
// line alone.
const std::string& BuildUsage() {
  static const std::string usage = [] {
    std::string text =
        "usage: karovel-rmp build -o OUT.rmp [--threads N] [--split] [--overviews N] [--join]\n"
        "                         [--fill COLOUR] [--quality Q] [--provider TEXT] [--product TEXT]\n"
        "                         [--copyright TEXT] [--verbose] FILE...\n"
        "       karovel-rmp build --plan [OPTIONS] FILE...\n"
        "\n"
        "Reads .gmap map files and OziExplorer .map files as \"Import Map(s)\" does and writes the RMP file\n"
        "of all their maps, in the order given, with the same bytes as \"Create RMP\" in the window. Every\n"
        "map must be calibrated, north up and within the world (not past a pole or longitude 180). Nothing\n"
        "is written when a map file or an image cannot be read, when a map is refused or when the files "
        "hold\n"
        "no map. A progress bar goes to stderr when it is a terminal.\n"
        "  -o OUT.rmp    the file to write (replaced whole, or left as it was on failure)\n"
        "  --threads N   tile encoding threads (default: every core); the bytes do not depend on it\n"
        "  --split       write a map of more tiles than one layer holds (7099) as several layers\n"
        "                (without it such a map is refused)\n";
    for (const rmp::BuildChoice& choice : rmp::BuildChoices) text += choice.help;
    return text +
           "  --plan        write nothing: print the layers the build would write, one line each (its "
           "tiles,\n"
           "                scale, the zoom a reader shows it at, its maps), then warnings about them\n"
           "  --verbose     say on stderr what was written (file, maps, tiles, size) and its layers\n"
           "Exit status: 0 written, 1 an error was shown and nothing was written, 2 wrong usage.\n";
  }();
  return usage;
}

std::vector<OptionSpec> BuildOptionSpecs() {
  std::vector<OptionSpec> options{{"-o", "a value"}, {"--threads", "a value"}, {"--split"}};
  for (const rmp::BuildChoice& choice : rmp::BuildChoices)
    options.push_back({rmp::OptionOf(choice), choice.value});
  options.push_back({"--plan"});
  options.push_back({"--verbose"});
  return options;
}

const CommandSpec kBuild{"build", BuildUsage().c_str(), BuildOptionSpecs()};

// Everything one build reads and holds. The stream is declared after the host, so that its workers end
// before the bitmap they read is released.
struct BuildSession {
  explicit BuildSession(int threads) : stream(threads) { host.messages = &messages; }
  StderrMessageSink messages;
  image::ImageHost host;
  catalogue::MapCatalogue catalogue;
  rmp::TileStream stream;
};

// Reads the map files. The first picture read starts on its tiles while it is decoded: when it is the
// only map, its picture stays loaded for the build, which then finds its tiles under way and the whole
// decode overlaps the encoding. (A later map's load drops that work.) A map file's record is in its
// slot before the image is loaded; a map not (yet) calibrated is not streamed. A picture that cannot be
// read ends the import of its map, which the build would miss: after the loader's message the user is
// told, as the window tells it, that no RMP file is written.
void ReadMapFiles(BuildSession& s, const std::vector<std::string>& files, const std::string& rmpPath) {
  const image::RowsDecodedScope hook(s.host, [&s](const image::WorkingBitmap* bitmap, int32_t rows) {
    if (!bitmap) {
      s.stream.RowsDecoded(nullptr, 0);
      const bool first = s.catalogue.mapCount == 0 && s.catalogue.entries[0].calibrated;
      s.stream.Begin(first ? &s.catalogue.entries[0] : nullptr);
      return;
    }
    s.stream.RowsDecoded(bitmap, rows);
  });
  s.catalogue.imageNotLoaded = [&s, &rmpPath](const std::string& name) {
    s.messages.Show(rmp::ImageNotLoadedMessage(name, rmpPath), "Error");
  };
  mapfiles::LoadMapFiles(s.catalogue, s.host, s.messages, files, RefuseGeoreferencedOzi(s.messages));
  s.catalogue.imageNotLoaded = nullptr;
}

// Loads map i's picture directly. Reading the map files left the last map's image in the working
// bitmap: that map needs no second decode (the same file gives the same pixels).
rmp::LoadMapFn DirectLoad(BuildSession& s) {
  const catalogue::MapCatalogue& c = s.catalogue;
  int held = c.mapCount > 0 && s.host.workingBitmap && !s.host.workingBitmap->Empty() ? c.mapCount - 1 : -1;
  return [&s, held](int i, const image::RowsDecodedFn& rowsDecoded) mutable -> const image::WorkingBitmap* {
    if (i >= s.catalogue.mapCount) return nullptr;
    if (i != held) {
      held = -1;
      const image::RowsDecodedScope hook(s.host, rowsDecoded);
      if (!image::LoadWorkingImage(s.host, s.catalogue.ImagePath(i))) return nullptr;
      held = i;
    }
    s.catalogue.selectedMap = i;
    return s.host.workingBitmap.get();
  };
}

// Pictures that can be read by rows are, except the one whose tiles began while the map files were read.
std::function<std::unique_ptr<image::RowReader>(int)> RowsOfMap(BuildSession& s) {
  const int held = s.host.workingBitmap && !s.host.workingBitmap->Empty() ? s.catalogue.mapCount - 1 : -1;
  return [&s, held](int i) -> std::unique_ptr<image::RowReader> {
    if (i == held) return nullptr;
    return image::OpenRowReader(s.catalogue.ImagePath(i));
  };
}

// karovel-rmp build --plan: the layers on stdout, then the warnings; nothing is written.
int PrintPlan(BuildSession& s, const rmp::BuildOptions& options) {
  rmp::LayerPlan plan;
  if (!rmp::PlanBuild(s.catalogue, options, s.messages, plan)) return 1;
  for (const rmp::PlannedLayer& layer : plan.layers) std::cout << rmp::LayerLine(layer) << "\n";
  std::cout.flush();
  for (const std::string& warning : rmp::PlanWarnings(plan)) s.messages.Show(warning, "Warning");
  return 0;
}

}  // namespace

std::string NoMapsMessage(const std::vector<std::string>& mapFiles, const std::string& rmpPath) {
  std::string files;
  for (const std::string& f : mapFiles) files += (files.empty() ? "" : ", ") + f;
  return "No map was found in " + files + ", so the RMP file " + rmpPath + " was not written";
}

int RunBuild(const Args& args) { return RunBuildWithLayerTiles(args, rmp::MaxLayerTiles); }

int RunBuildWithLayerTiles(const Args& args, int32_t layerTiles) {
  ParsedArgs parsed;
  if (const auto status = ParseArgs(kBuild, args, parsed)) return *status;
  const std::string out = parsed.Last("-o");
  const std::optional<int> threads = NonNegativeNumber(parsed.Last("--threads", "0"));
  if (!threads) {
    std::cerr << "karovel-rmp build: --threads needs a number, not '" << parsed.Last("--threads") << "'\n";
    return 2;
  }
  const std::optional<rmp::Rgb> fill = rmp::FillColour(parsed.Last("--fill", "black"));
  if (!fill)
    return UsageError(kBuild, "--fill needs black, white or #rrggbb, not '" + parsed.Last("--fill") + "'");
  const auto number = [&parsed](const rmp::BuildChoice& choice) {
    return rmp::ChoiceNumber(choice, parsed.Last(rmp::OptionOf(choice), std::to_string(choice.byDefault)));
  };
  const std::optional<int> quality = number(rmp::QualityChoice);
  if (!quality)
    return UsageError(kBuild, rmp::OutOfRangeComplaint(rmp::QualityChoice, parsed.Last("--quality")));
  const std::optional<int> overviews = number(rmp::OverviewsChoice);
  if (!overviews)
    return UsageError(kBuild, rmp::OutOfRangeComplaint(rmp::OverviewsChoice, parsed.Last("--overviews")));
  const rmp::ProductInfo info{parsed.Last(rmp::OptionOf(rmp::ProviderChoice)),
                              parsed.Last(rmp::OptionOf(rmp::ProductChoice)),
                              parsed.Last(rmp::OptionOf(rmp::CopyrightChoice))};
  if (const std::string problem = rmp::InfoProblem(info); !problem.empty())
    return UsageError(kBuild, problem);
  const bool plan = parsed.Has("--plan");
  if ((out.empty() && !plan) || parsed.operands.empty()) return UsageOnly(kBuild);

  BuildSession s(*threads);
  if (!OutputAllowed({parsed.operands, {out}}, s.messages)) return 1;
  // A picture read by rows need not be decoded to learn its size.
  s.catalogue.imageSize = [](const std::string& path) -> std::optional<std::pair<int32_t, int32_t>> {
    const std::unique_ptr<image::RowReader> rows = image::OpenRowReader(path);
    if (!rows) return std::nullopt;
    return std::pair{rows->Width(), rows->Height()};
  };
  ReadMapFiles(s, parsed.operands, out);
  if (s.messages.shown) return 1;
  // An RMP file of no layers would only hide that the wrong files were given.
  if (s.catalogue.mapCount == 0) {
    s.messages.Show(NoMapsMessage(parsed.operands, out), "Error");
    return 1;
  }
  if (catalogue::FirstUncalibratedRow(s.catalogue) != 0) {
    s.messages.Show(catalogue::AllMapsCalibratedMessage, "Error");
    return 1;
  }
  if (!OutputAllowed({catalogue::PicturesOf(s.catalogue), {out}}, s.messages)) return 1;

  TerminalBar bar;
  Progress progress;
  if (::isatty(STDERR_FILENO)) progress.show = [&bar](int32_t p, bool v) { bar.Show(p, v); };
  rmp::BuildOptions options;
  options.threads = *threads;
  options.layerTiles = layerTiles;
  options.tiles = &s.stream;
  options.fill = *fill;
  options.quality = *quality;
  options.overviews = *overviews;
  options.join = parsed.Has("--join");
  if (parsed.Has("--split")) options.splitMap = [](const std::string&) { return true; };
  options.openRows = RowsOfMap(s);
  options.info = info;
  if (plan) return PrintPlan(s, options);
  rmp::LayerPlan written;
  options.plan = &written;
  try {
    if (!rmp::BuildRmp(s.catalogue, out, s.messages, progress, DirectLoad(s), options)) return 1;
    if (parsed.Has("--verbose")) {
      const rmp::BuildSummary summary = rmp::SummaryOf(written, out);
      std::cerr << rmp::SummaryText(out, summary) << "\n";
      for (const std::string& layer : summary.layers) std::cerr << layer << "\n";
    }
    return 0;
  } catch (const PlatformError& e) {
    bar.Show(0, false);
    s.messages.Show(e.what(), "Error");
    return 1;
  } catch (...) {
    bar.Show(0, false);
    throw;
  }
}

}  // namespace karovel::tools
