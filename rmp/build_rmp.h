#pragma once
// Writing the whole catalogue as one RMP file: per map its tile index topoK.tlm and tile data topoK.a00,
// with the layer list rmp.ini first and the icon chunk last.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/message_sink.h"
#include "base/progress.h"
#include "catalogue/map_catalogue.h"
#include "image/row_reader.h"
#include "image/working_bitmap.h"
#include "rmp/jpeg_tile.h"
#include "rmp/layer_plan.h"
#include "rmp/map_face.h"
#include "rmp/product_info.h"
#include "rmp/rmp_archive.h"
#include "rmp/tile_grid.h"

namespace karovel::rmp {

// Loads map i's (0-based) picture and returns it, or nullptr (or an empty bitmap) when it could not be
// loaded, after the loader has told the user. It needs no window: the window's job and karovel-rmp both
// decode the file directly (the same bytes). A load gives the loader rowsDecoded as its hook
// (ImageHost::rowsDecoded), so that the map's tiles are encoded while the rest of its picture is decoded.
using LoadMapFn =
    std::function<const image::WorkingBitmap*(int mapIndex, const image::RowsDecodedFn& rowsDecoded)>;

class TileStream;

struct BuildOptions {
  int threads = 0;                      // tile encoding threads, 0 for every core
  uint64_t sizeLimit = MaxRmpFileSize;  // lowered by tests
  // The stream the maps' tiles are encoded by (made with the same threads), when the caller began one
  // before the build: karovel-rmp starts on the last map's tiles while it reads the map files. nullptr:
  // the build makes its own.
  TileStream* tiles = nullptr;
  int32_t layerTiles = MaxLayerTiles;  // tiles a layer may hold; lowered by tests
  // Asked with SplitQuestion when a map needs more tiles than one layer holds; true writes it as several
  // layers, false ends the build and writes nothing. Empty: such a map is refused (TooManyTilesMessage).
  std::function<bool(const std::string& question)> splitMap;
  // Opens map i's picture to be read by rows. nullptr (or no function): the map is loaded and its
  // working bitmap tiled.
  std::function<std::unique_ptr<image::RowReader>(int mapIndex)> openRows;
  Rgb fill{};                        // the colour where there is no map
  int quality = DefaultJpegQuality;  // of the tiles' JPEG encoding, 1 to 100
  // Overview layers of each map after all maps' layers, 0 to 3: the map at 2, 4 and 8 times its degrees
  // per pixel.
  int overviews = 0;
  // Maps whose faces touch or overlap and whose scales are near each other become one layer.
  bool join = false;
  // When set, receives the layers the build wrote (left as it was when nothing was written).
  LayerPlan* plan = nullptr;
  // What receivers show as the map's information and group files of one product by; when any is set
  // the file holds a map information member (and a copyright member for the copyright).
  ProductInfo info;
};

// Builds the RMP file of every map of the catalogue, in catalogue order, and writes it to path
// completely or not at all; progress is driven as the progress bar expects. The caller has checked that
// every map is calibrated. Returns true when the file was written. Returns false, writing nothing, when
// a map's image cannot be loaded (after the loader's message, an "Error" saying so), or a map needs more
// tiles than a layer holds or cannot be written as a layer at all (CheckWritable; an "Error" message);
// such maps are refused before the output file is opened. Platform failures (out
// of memory, file not creatable, write error, a file past 4 GiB) throw PlatformError; nothing is written then
// either, and the progress keeps its last state. The build stops at every tile and map through
// progress.CheckCancel: a cancel throws Cancelled, and again nothing (no temporary file) remains.
bool BuildRmp(const catalogue::MapCatalogue& catalogue, const std::string& path, MessageSink& messages,
              Progress& progress, const LoadMapFn& loadMap, const BuildOptions& options = {});

// The tiles a map's face needs (its whole grid when it has no border) and the layers the build writes
// them as: 1 when they fit one layer of layerTiles, else those of the split. 0 and 0 for a map that
// cannot be written: one map's count as the build, and so SplitQuestions, makes it.
struct LayerNeed {
  int64_t tiles = 0;
  size_t layers = 0;
};
LayerNeed NeededLayers(const catalogue::MapEntry& entry, int32_t layerTiles = MaxLayerTiles);

// The layers a build with these options writes, planned as the build plans them (asking options.splitMap
// about each map that needs more than one layer) and nothing written. False after the "Error" that would
// end the build; the plan then holds what was planned up to it.
bool PlanBuild(const catalogue::MapCatalogue& catalogue, const BuildOptions& options, MessageSink& messages,
               LayerPlan& plan);

// The questions a build with these options asks through splitMap, in order, up to the first map or
// joined layer it refuses: for a caller that asks them all before the build.
std::vector<std::string> SplitQuestions(const catalogue::MapCatalogue& catalogue,
                                        const BuildOptions& options);

// What a build wrote, for the window's line and karovel-rmp build --verbose.
struct BuildSummary {
  int maps = 0;
  int64_t tiles = 0;
  uint64_t bytes = 0;
  std::vector<std::string> layers;  // LayerLine of each layer written
};
// The summary of the layers a build wrote (BuildOptions::plan) and the file at path.
BuildSummary SummaryOf(const LayerPlan& plan, const std::string& path);
// "Wrote <path>: <m> maps, <t> tiles, <size>"
std::string SummaryText(const std::string& path, const BuildSummary& summary);

// The "Error" texts for a map that does not fit one layer, for one that cannot be placed at all, and for
// a build stopped by a map whose image could not be loaded.
std::string TooManyTilesMessage(const std::string& mapName, int64_t tiles);
std::string OffTheGridMessage(const std::string& mapName);
// The "Error" text for a map that CheckWritable refuses (OffTheGridMessage for Refusal::OffTheGrid).
std::string RefusalMessage(const std::string& mapName, Refusal why);
// "Map <name> needs <T> tiles, more than one layer holds (7099). Write it as <L> layers?"
std::string SplitQuestion(const std::string& mapName, int64_t tiles, int32_t layerTiles, size_t layers);
// The "Error" text for a file of more layers than its member names can number.
std::string TooManyLayersMessage(int64_t layers);
constexpr int64_t MaxLayers = 99999;  // "topo" and the number fit the 9-character member name
// The "Error" text for a map whose border encloses none of its picture.
std::string NoFaceMessage(const std::string& mapName);
std::string ImageNotLoadedMessage(const std::string& mapName, const std::string& rmpPath);

}  // namespace karovel::rmp
