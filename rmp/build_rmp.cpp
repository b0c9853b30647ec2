#include "rmp/build_rmp.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/platform_error.h"
#include "rmp/a00.h"
#include "rmp/band_tiler.h"
#include "rmp/grid_snap.h"
#include "rmp/icon_chunk.h"
#include "rmp/join.h"
#include "rmp/layer_split.h"
#include "rmp/map_face.h"
#include "rmp/map_parts.h"
#include "rmp/overview.h"
#include "rmp/rmp_writer.h"
#include "rmp/tile_data.h"
#include "rmp/tile_stream.h"
#include "rmp/tlm.h"

namespace karovel::rmp {

std::string TooManyTilesMessage(const std::string& mapName, int64_t tiles) {
  return "Map \"" + mapName + "\" needs " + std::to_string(tiles) + " tiles, but one layer holds at most " +
         std::to_string(MaxLayerTiles) + " tiles";
}

std::string OffTheGridMessage(const std::string& mapName) {
  return "Map \"" + mapName + "\" cannot be placed on the tile grid: its calibration has a zero scale or " +
         "a value out of range";
}

std::string RefusalMessage(const std::string& mapName, Refusal why) {
  const std::string map = "Map \"" + mapName + "\" cannot be written as an RMP layer: ";
  switch (why) {
    case Refusal::None:
      break;
    case Refusal::OffTheGrid:
      return OffTheGridMessage(mapName);
    case Refusal::NotNorthUp:
      return map + "it is not north up (its degrees per pixel must be positive across and negative down)";
    case Refusal::PastAPole:
      return map + "its picture reaches past latitude 90 (a pole)";
    case Refusal::PastTheAntimeridian:
      return map + "its picture reaches past longitude 180 (the antimeridian)";
  }
  return {};
}

std::string ImageNotLoadedMessage(const std::string& mapName, const std::string& rmpPath) {
  return "The image of map \"" + mapName + "\" could not be loaded, so the RMP file " + rmpPath +
         " was not written (an existing file of that name was left as it was)";
}

std::string NoFaceMessage(const std::string& mapName) {
  return "Map \"" + mapName + "\" cannot be written as an RMP layer: its border encloses none of its picture";
}

std::string SplitQuestion(const std::string& mapName, int64_t tiles, int32_t layerTiles, size_t layers) {
  return "Map " + mapName + " needs " + std::to_string(tiles) + " tiles, more than one layer holds (" +
         std::to_string(layerTiles) + "). Write it as " + std::to_string(layers) + " layers?";
}

std::string TooManyLayersMessage(int64_t layers) {
  return "The RMP file would have " + std::to_string(layers) + " layers, more than the " +
         std::to_string(MaxLayers) + " its member names can number; nothing was written";
}

namespace {

// Fewer bytes than the markers and tables of any tile take.
constexpr uint64_t MinTileBytes = 600;

struct MapPlan {
  std::vector<int> group;     // the maps of its layers
  int level = 0;              // overview level
  int firstLayer = 0;         // the layers before its first, in file order
  catalogue::MapEntry entry;  // its picture, of width x height pixels
  int32_t width = 0, height = 0;
  TileGrid grid;
  std::vector<LayerRect> layers;
  std::vector<int64_t> counts;  // the tiles each layer writes
  std::vector<bool> kept;       // per tile of the grid, whether it holds the map's face; empty: all do
  int64_t tiles = 0;            // the tiles the face needs, in all
};

// What one map, overview or joined layer is planned from: its placement and face, the size of its
// picture, its name for messages, and for a joined layer its maps' faces in its pixels (nullptr: the
// entry's own face).
struct Unit {
  const catalogue::MapEntry& entry;
  std::string name;
  int32_t width = 0, height = 0;
  const std::vector<Face>* faces = nullptr;
};

// Which tiles of the grid hold the unit's faces (only those are written).
void KeepFace(const Unit& unit, MapPlan& plan) {
  // The faces as the tiles show them: moved with a picture resampled onto the grid's pixels.
  const Snap snap = SnapOf(unit.entry, plan.grid);
  const Snap moved = Resamples(snap) ? snap : Snap{};
  const std::vector<Face>* faces = unit.faces;
  plan.kept = faces ? std::vector<bool>(size_t(plan.grid.TileCount()), false)
                    : FaceTiles(OnGridEntry(unit.entry, moved), plan.grid, unit.width, unit.height);
  for (size_t f = 0; faces && f < faces->size(); ++f) {
    catalogue::MapEntry one;
    one.border = catalogue::CroppedPositions((*faces)[f], {moved.x, moved.y});
    const std::vector<bool> kept = FaceTiles(one, plan.grid, unit.width, unit.height);
    for (size_t t = 0; t < kept.size(); ++t) plan.kept[t] = plan.kept[t] || kept[t];
  }
}

// The tiles each layer writes; a layer of none is left out. False when no layer is left.
bool CountLayers(MapPlan& plan) {
  plan.counts.clear();
  std::vector<LayerRect> rects;
  for (const LayerRect& r : plan.layers) {
    int64_t n = plan.kept.empty() ? r.TileCount() : 0;
    for (int32_t b = r.row; !plan.kept.empty() && b < r.row + r.down; ++b)
      for (int32_t a = r.column; a < r.column + r.across; ++a)
        n += plan.kept[size_t(int64_t(b) * plan.grid.tilesAcross + a)];
    if (n == 0) continue;
    rects.push_back(r);
    plan.counts.push_back(n);
  }
  plan.layers = std::move(rects);
  return !plan.layers.empty();
}

// Places a unit on the grid and splits it into layers where allowed (asking when ask is set). Refuses a
// map that cannot be written as a layer (a map file may say "calibrated" with any four numbers) or
// whose face needs more tiles than a layer holds and may not be split.
bool PlanLayers(const Unit& unit, MessageSink& messages, const BuildOptions& options, bool ask,
                MapPlan& plan) {
  const std::string& name = unit.name;
  if (const Refusal why = CheckWritable(unit.entry, unit.width, unit.height); why != Refusal::None) {
    messages.Show(RefusalMessage(name, why), "Error");
    return false;
  }
  plan.entry = unit.entry;
  plan.width = unit.width;
  plan.height = unit.height;
  plan.grid = PlaceOnGrid(unit.entry, unit.width, unit.height);
  KeepFace(unit, plan);
  plan.layers = {{0, 0, plan.grid.tilesAcross, plan.grid.tilesDown}};
  if (!CountLayers(plan)) {
    // A map's own face decides whether it is written: an overview too coarse to hold a pixel of it is
    // left out.
    if (plan.level > 0) return true;
    messages.Show(NoFaceMessage(name), "Error");
    return false;
  }
  plan.tiles = plan.counts[0];
  if (plan.tiles <= options.layerTiles) return true;
  plan.layers = SplitIntoLayers(plan.grid, options.layerTiles);
  CountLayers(plan);
  if (!options.splitMap) {
    messages.Show(TooManyTilesMessage(name, plan.tiles), "Error");
    return false;
  }
  return !ask || options.splitMap(SplitQuestion(name, plan.tiles, options.layerTiles, plan.layers.size()));
}

// The overviews of layer unit k (a map or a joined layer) follow every unit's layers: plan units + k x
// overviews + level - 1.
size_t OverviewPlan(size_t units, size_t k, int level, const BuildOptions& options) {
  return units + k * size_t(options.overviews) + size_t(level - 1);
}

// A joined layer's picture and faces at overview level (0: the layer itself).
JoinedLayer JoinedAt(const catalogue::MapCatalogue& catalogue, const std::vector<int>& group, int level) {
  JoinedLayer joined = JoinedLayerOf(catalogue, group);
  if (level == 0) return joined;
  joined.entry = OverviewEntry(joined.entry, level);
  for (Face& face : joined.faces) face = catalogue::ScaledPositions(std::move(face), double(1 << level));
  return joined;
}

// The layers of one map or joined layer at overview level (0: its own); only a map's own may ask.
bool PlanUnit(const catalogue::MapCatalogue& catalogue, const std::vector<int>& group, int level,
              MessageSink& messages, const BuildOptions& options, MapPlan& plan) {
  const int i = group[0];
  if (group.size() == 1) {
    const catalogue::MapEntry& e = catalogue.entries[size_t(i)];
    const catalogue::MapEntry o = level == 0 ? e : OverviewEntry(e, level);
    return PlanLayers({o, catalogue.Name(i), o.imageWidth, o.imageHeight}, messages, options, level == 0,
                      plan);
  }
  const JoinedLayer j = JoinedAt(catalogue, group, level);
  return PlanLayers({j.entry, catalogue.Name(i), j.entry.imageWidth, j.entry.imageHeight, &j.faces}, messages,
                    options, level == 0, plan);
}

// The plans of every unit's layers, then of their overviews (which a map that may be split may be too);
// the layers they make in all.
bool PlanAll(const catalogue::MapCatalogue& catalogue, const std::vector<std::vector<int>>& groups,
             MessageSink& messages, const BuildOptions& options, std::vector<MapPlan>& plans,
             int64_t& layers) {
  const size_t units = groups.size();
  plans.assign(units * size_t(1 + options.overviews), MapPlan{});
  layers = 0;
  for (int level = 0; level <= options.overviews; ++level)
    for (size_t k = 0; k < units; ++k) {
      MapPlan& plan = plans[level == 0 ? k : OverviewPlan(units, k, level, options)];
      plan.group = groups[k];
      plan.level = level;
      if (!PlanUnit(catalogue, groups[k], level, messages, options, plan)) return false;
      layers += int64_t(plan.layers.size());
    }
  int first = 0;
  for (MapPlan& plan : plans) plan.firstLayer = first, first += int(plan.layers.size());
  return true;
}

// The container's limits, before any work: layer names and a size below which no file of these layers
// can come.
bool CheckContainer(const std::vector<MapPlan>& plans, size_t iniSize, const std::vector<InfoMember>& info,
                    const BuildOptions& options, MessageSink& messages) {
  int64_t layers = 0;
  uint64_t least = iniSize + IconChunkSize;
  for (const InfoMember& m : info) least += m.data.size();
  for (const MapPlan& plan : plans) {
    layers += int64_t(plan.layers.size());
    for (const int64_t n : plan.counts) least += TlmSize(int32_t(n)) + 4 + uint64_t(n) * (4 + MinTileBytes);
  }
  if (layers > MaxLayers) {
    messages.Show(TooManyLayersMessage(layers), "Error");
    return false;
  }
  least += RmpArchive::DirectorySize(uint32_t(2 * layers + 2 + int64_t(info.size())));
  if (least > options.sizeLimit) throw PlatformError(TooLargeMessage(least, options.sizeLimit));
  return true;
}

void EndProgress(Progress& progress) {
  progress.progressVisible = false;
  progress.progressPercent = 5;
  progress.UpdateProgress();
}

// One build under way: the maps, the file and where messages, progress and pictures come from; the
// writer and the tile stream once the file is open.
struct Run {
  const catalogue::MapCatalogue& catalogue;
  const std::string& path;
  MessageSink& messages;
  Progress& progress;
  const LoadMapFn& loadMap;
  const BuildOptions& options;
  RmpWriter* writer = nullptr;
  TileStream* stream = nullptr;
};

// Writes the layers of one map from its rows, advancing progress by its share of mapCount maps. The
// tiles of layers after the one being written wait in memory until their layer's turn.
bool WriteLayers(const Run& run, image::RowReader& picture, const catalogue::MapEntry& map,
                 const MapPlan& plan, Progress& progress, int mapCount) {
  RmpWriter& writer = *run.writer;
  const std::vector<LayerRect>& rects = plan.layers;
  const TileGrid& g = plan.grid;
  // A picture between the grid's pixels is tiled as resampled onto them.
  const Snap snap = SnapOf(map, g);
  const bool moved = Resamples(snap);
  const catalogue::MapEntry entry = moved ? OnGridEntry(map, snap) : map;
  const std::unique_ptr<image::RowReader> resampled =
      moved ? OnGridRows(picture, map, snap, run.options.threads) : nullptr;
  image::RowReader& rows = moved ? *resampled : picture;
  std::vector<TileData> waiting(rects.size());
  size_t current = 0;
  int64_t written = 0;
  MapProgress bar(progress, mapCount, g.TileCount());
  auto begin = [&] {
    writer.BeginLayer("topo" + std::to_string(plan.firstLayer + int(current) + 1), plan.counts[current]);
    TileData& w = waiting[current];
    for (const TileRecord& r : w.table) {
      const auto at = w.buffer.begin() + r.dataOffset + 4;
      writer.AddTile(std::vector<uint8_t>(at, at + r.jpegLength), r.imageX, r.imageY);
    }
    written = int64_t(w.table.size());
    w = TileData{};
  };
  begin();
  const TileSinkFn sink = [&](int64_t t, const std::vector<uint8_t>& jpeg, int32_t x, int32_t y) {
    const int32_t a = int32_t(t % g.tilesAcross), b = int32_t(t / g.tilesAcross);
    const size_t k = LayerOf(rects, a, b);
    if (k == current) {
      writer.AddTile(jpeg, x, y);
      ++written;
    } else {
      AppendTile(waiting[k], jpeg, x, y);
    }
    while (current < rects.size() && written == plan.counts[current]) {
      const TileGrid layer = LayerGrid(g, rects[current]);
      writer.EndLayer(LayerEntry(entry, layer, rows.Width(), rows.Height()), layer);
      if (++current < rects.size()) begin();
    }
    bar.TileDone(t + 1);
  };
  const TileLook look{run.options.fill, run.options.quality, HasFace(entry) ? &entry.border : nullptr,
                      plan.kept.empty() ? nullptr : &plan.kept};
  return TileByBands(rows, g, run.options.threads, sink, look);
}

// Whether map i's tiles are cut from its picture as they are, which the tiles encoded while it is
// decoded assume: not resampled onto the grid's pixels, nothing filled, the default quality.
bool PlainTiles(const catalogue::MapEntry& entry, const BuildOptions& options) {
  bool between = false;
  try {
    between = Resamples(SnapOf(entry, PlaceOnGrid(entry, 0, 0)));
  } catch (const std::domain_error&) {
    // refused when planned
  }
  return !between && !HasFace(entry) && options.fill == Rgb{} && options.quality == DefaultJpegQuality;
}

// The plan of a unit again for a picture of another size than the map's (changed since the map was
// added), which must give as many layers; a picture of the map's size keeps the plan as it is. False
// after a message.
bool PlanChangedPicture(const Run& run, const Unit& unit, MapPlan& plan) {
  if (unit.width == plan.width && unit.height == plan.height &&
      unit.entry.imageWidth == plan.entry.imageWidth && unit.entry.imageHeight == plan.entry.imageHeight)
    return true;
  const size_t planned = plan.layers.size();
  if (!PlanLayers(unit, run.messages, run.options, false, plan)) return false;
  if (plan.layers.size() == planned) return true;
  run.messages.Show(TooManyTilesMessage(unit.name, plan.tiles), "Error");
  return false;
}

// The overview of the map planned, from its picture read by rows when the caller can open it so, else
// from its working bitmap. Its progress is the map layers' last.
bool BuildOverview(const Run& run, MapPlan& plan) {
  const int i = plan.group[0];
  std::unique_ptr<image::RowReader> rows = run.options.openRows ? run.options.openRows(i) : nullptr;
  if (!rows) {
    const image::WorkingBitmap* bitmap = run.loadMap(i, {});
    run.progress.CheckCancel();
    if (bitmap && !bitmap->Empty()) rows = std::make_unique<BitmapRowReader>(*bitmap);
  }
  if (rows) {
    // The picture may have changed since the map was added.
    catalogue::MapEntry picture = run.catalogue.entries[size_t(i)];
    picture.imageWidth = rows->Width();
    picture.imageHeight = rows->Height();
    const catalogue::MapEntry entry = OverviewEntry(picture, plan.level);
    if (!PlanChangedPicture(run, {entry, run.catalogue.Name(i), entry.imageWidth, entry.imageHeight}, plan))
      return false;
    Progress quiet;
    quiet.cancel = run.progress.cancel;
    const std::unique_ptr<image::RowReader> overview = OverviewRows(std::move(rows), plan.level);
    if (WriteLayers(run, *overview, entry, plan, quiet, 1)) return true;
  }
  run.messages.Show(ImageNotLoadedMessage(run.catalogue.Name(i), run.path), "Error");
  return false;
}

// The joined layer planned (or its overview), its maps read by rows where the caller can open them so,
// else from a copy of their working bitmap.
bool BuildJoined(const Run& run, const MapPlan& plan) {
  const catalogue::MapCatalogue& catalogue = run.catalogue;
  const std::vector<int>& group = plan.group;
  std::vector<image::WorkingBitmap> copies;
  copies.reserve(group.size());
  std::vector<std::unique_ptr<image::RowReader>> sources;
  for (int i : group) {
    std::unique_ptr<image::RowReader> rows = run.options.openRows ? run.options.openRows(i) : nullptr;
    const catalogue::MapEntry& e = catalogue.entries[size_t(i)];
    if (!rows) {
      const image::WorkingBitmap* bitmap = run.loadMap(i, {});
      run.progress.CheckCancel();
      if (bitmap && !bitmap->Empty() &&
          image::AllocateBitmap(copies.emplace_back(), bitmap->width, bitmap->height)) {
        std::copy(bitmap->Row(0), bitmap->Row(0) + bitmap->RowBytes() * size_t(bitmap->height),
                  copies.back().Row(0));
        rows = std::make_unique<BitmapRowReader>(copies.back());
      }
    }
    // The picture of the plan: a change since the map was added would misplace it.
    if (!rows || rows->Width() != e.imageWidth || rows->Height() != e.imageHeight) {
      run.messages.Show(ImageNotLoadedMessage(catalogue.Name(i), run.path), "Error");
      return false;
    }
    sources.push_back(std::move(rows));
  }
  const int level = plan.level;
  const JoinedLayer layer = JoinedAt(catalogue, group, 0), at = JoinedAt(catalogue, group, level);
  std::unique_ptr<image::RowReader> rows =
      OverviewRows(std::make_unique<JoinedRows>(catalogue, group, layer, std::move(sources), run.options.fill,
                                                run.options.threads),
                   level);
  Progress quiet;
  quiet.cancel = run.progress.cancel;
  if (WriteLayers(run, *rows, at.entry, plan, level == 0 ? run.progress : quiet,
                  level == 0 ? catalogue.mapCount : 1))
    return true;
  run.messages.Show(ImageNotLoadedMessage(catalogue.Name(group[0]), run.path), "Error");
  return false;
}

// The map planned: its picture read by rows when the caller can open it so, else its working bitmap.
bool BuildMap(const Run& run, MapPlan& plan) {
  const catalogue::MapCatalogue& catalogue = run.catalogue;
  Progress& progress = run.progress;
  TileStream& stream = *run.stream;
  const int i = plan.group[0];
  const int32_t p = progress.progressPercent;
  const catalogue::MapEntry& entry = catalogue.entries[size_t(i)];
  std::unique_ptr<image::RowReader> rows = run.options.openRows ? run.options.openRows(i) : nullptr;
  const image::WorkingBitmap* bitmap = nullptr;
  const bool plain = PlainTiles(entry, run.options);
  if (!plain) stream.RowsDecoded(nullptr, 0);  // tiles begun while the map files were read
  stream.Begin(rows || !plain ? nullptr : &entry);
  if (!rows) bitmap = run.loadMap(i, stream.Hook());
  progress.CheckCancel();  // a load stopped by the cancel is no missing picture
  progress.progressVisible = true;
  progress.progressPercent = p;
  progress.UpdateProgress();
  auto notLoaded = [&] {
    run.messages.Show(ImageNotLoadedMessage(catalogue.Name(i), run.path), "Error");
    return false;
  };
  // A layer cut from a missing image would be black: stop instead.
  if (!rows && (!bitmap || bitmap->Empty())) return notLoaded();
  const int32_t width = rows ? rows->Width() : bitmap->width, height = rows ? rows->Height() : bitmap->height;
  // The file may have changed since the map was added.
  if (!PlanChangedPicture(run, {entry, catalogue.Name(i), width, height}, plan)) return false;
  if (!rows && plan.layers.size() == 1 && plain) {
    // The picture's tiles may be under way since its decode began.
    TileData tiles =
        BuildTileData(entry, *bitmap, catalogue.mapCount, progress, run.options.threads, &stream);
    const std::string name = "topo" + std::to_string(plan.firstLayer + 1);
    const std::vector<uint8_t> tlm = BuildTlm(entry, tiles);
    run.writer->AddMember(name, "tlm", tlm.data(), tlm.size());
    const std::vector<uint8_t> a00 = BuildA00(std::move(tiles));
    run.writer->AddMember(name, "a00", a00.data(), a00.size());
    return true;
  }
  std::optional<BitmapRowReader> whole;
  image::RowReader& source = rows ? *rows : whole.emplace(*bitmap);
  if (WriteLayers(run, source, entry, plan, progress, catalogue.mapCount)) return true;
  // Damaged data: the loader tells the user what it found.
  rows.reset();
  run.loadMap(i, {});
  return notLoaded();
}

// Every unit's layers (a map's, or a joined layer's), then their overviews: the plans in file order.
// False after a message.
bool WriteAll(const Run& run, std::vector<MapPlan>& plans) {
  Progress& progress = run.progress;
  int done = 0;
  for (MapPlan& plan : plans) {
    progress.CheckCancel();
    if (plan.level > 0 && plan.layers.empty()) continue;
    const bool joined = plan.group.size() > 1;
    if (joined ? !BuildJoined(run, plan) : plan.level == 0 ? !BuildMap(run, plan) : !BuildOverview(run, plan))
      return false;
    if (plan.level > 0) continue;
    done += int(plan.group.size());
    progress.progressPercent = static_cast<int32_t>(RoundHalfEven(100.0 / run.catalogue.mapCount * done));
    progress.UpdateProgress();
  }
  return true;
}

// The layers of the plans, in file order, as the plan record gives them.
LayerPlan PlanRecord(const catalogue::MapCatalogue& catalogue, const std::vector<MapPlan>& plans) {
  LayerPlan record;
  record.maps = catalogue.mapCount;
  for (int i = 0; i < catalogue.mapCount; ++i) record.mapNames.push_back(catalogue.Name(i));
  for (const MapPlan& plan : plans)
    for (size_t r = 0; r < plan.layers.size(); ++r) {
      PlannedLayer layer;
      layer.name = "topo" + std::to_string(record.layers.size() + 1);
      for (const int i : plan.group) layer.maps.push_back(catalogue.Name(i));
      layer.mapIndex = plan.group;
      layer.level = plan.level;
      layer.tiles = plan.counts[r];
      layer.lonPerPixel = plan.entry.lonPerPixel;
      layer.latPerPixel = plan.entry.latPerPixel;
      const catalogue::MapEntry e =
          LayerEntry(plan.entry, LayerGrid(plan.grid, plan.layers[r]), plan.width, plan.height);
      layer.west = e.originLon;
      layer.east = e.Lon(e.imageWidth);
      layer.north = e.originLat;
      layer.south = e.Lat(e.imageHeight);
      record.layers.push_back(std::move(layer));
    }
  return record;
}

// The build of a catalogue whose maps across longitude 180 are parted: each part's picture is its
// map's columns, read by rows or copied from its map's picture.
bool BuildParts(const Run& run, const PartedCatalogue& parted) {
  const catalogue::MapCatalogue& catalogue = run.catalogue;
  const LoadMapFn& loadMap = run.loadMap;
  const BuildOptions& options = run.options;
  image::WorkingBitmap copy;
  const LoadMapFn loadPart = [&](int k,
                                 const image::RowsDecodedFn& rowsDecoded) -> const image::WorkingBitmap* {
    const MapPart& part = parted.parts[size_t(k)];
    if (part.width == 0) return loadMap(part.map, rowsDecoded);
    const image::WorkingBitmap* whole = loadMap(part.map, {});
    copy = image::WorkingBitmap{};
    return whole && !whole->Empty() && CopyPart(*whole, part, copy) ? &copy : nullptr;
  };
  BuildOptions partOptions = options;
  if (options.openRows)
    partOptions.openRows = [&](int k) -> std::unique_ptr<image::RowReader> {
      const MapPart& part = parted.parts[size_t(k)];
      std::unique_ptr<image::RowReader> rows = options.openRows(part.map);
      if (!rows || part.width == 0) return rows;
      // A picture changed since the map was added is loaded whole, which finds it so.
      if (rows->Width() != catalogue.entries[size_t(part.map)].imageWidth) return nullptr;
      return std::make_unique<PartRows>(std::move(rows), part);
    };
  return BuildRmp(parted.catalogue, run.path, run.messages, run.progress, loadPart, partOptions);
}

}  // namespace

bool BuildRmp(const catalogue::MapCatalogue& catalogue, const std::string& path, MessageSink& messages,
              Progress& progress, const LoadMapFn& loadMap, const BuildOptions& options) {
  if (const std::string problem = InfoProblem(options.info); !problem.empty()) {
    messages.Show(problem, "Error");
    return false;
  }
  Run run{catalogue, path, messages, progress, loadMap, options};
  if (const std::unique_ptr<PartedCatalogue> parted = SplitAt180(catalogue)) {
    if (!BuildParts(run, *parted)) return false;
    if (options.plan) options.plan->maps = catalogue.mapCount;
    return true;
  }
  // Every layer must fit its index, and the file its container, before any work is done.
  const std::vector<std::vector<int>> groups = JoinGroups(catalogue, options.join);
  std::vector<MapPlan> plans;
  int64_t layers = 0;
  if (!PlanAll(catalogue, groups, messages, options, plans, layers)) return false;
  if (const std::string many = LayerCountWarning(layers); !many.empty()) messages.Show(many, "Warning");
  std::string ini = BuildLayerIni("topo", int(std::min(layers, MaxLayers + 1)));
  ini.push_back('\0');
  const std::vector<InfoMember> info = InfoMembers(options.info);
  if (!CheckContainer(plans, ini.size(), info, options, messages)) return false;
  try {
    std::optional<TileStream> own;
    TileStream& stream = options.tiles ? *options.tiles : own.emplace(options.threads);
    RmpWriter writer(path, uint32_t(2 * layers + 2 + int64_t(info.size())), options.sizeLimit);
    progress.progressVisible = true;
    progress.progressPercent = 5;
    progress.UpdateProgress();
    writer.AddMember("rmp", "ini", reinterpret_cast<const uint8_t*>(ini.data()), ini.size());
    for (const InfoMember& m : info) writer.AddMember(m.name, m.extension, m.data.data(), m.data.size());
    run.writer = &writer;
    run.stream = &stream;
    if (!WriteAll(run, plans)) {
      EndProgress(progress);
      return false;
    }
    progress.CheckCancel();
    writer.Commit();
    if (options.plan) *options.plan = PlanRecord(catalogue, plans);
  } catch (const std::bad_alloc&) {
    throw PlatformError("Out of memory while expanding memory stream");
  }
  EndProgress(progress);
  return true;
}

LayerNeed NeededLayers(const catalogue::MapEntry& entry, int32_t layerTiles) {
  BuildOptions options;
  options.layerTiles = layerTiles;
  options.splitMap = [](const std::string&) { return true; };
  RecordingMessageSink quiet;
  MapPlan plan;
  if (!PlanLayers({entry, "", entry.imageWidth, entry.imageHeight}, quiet, options, false, plan)) return {};
  return {plan.tiles, plan.layers.size()};
}

namespace {

// The layers a build with these options plans, each map split when options.splitMap agrees; false after
// the "Error" that ends the build.
bool PlanOf(const catalogue::MapCatalogue& catalogue, const BuildOptions& options, MessageSink& messages,
            LayerPlan* record) {
  const std::unique_ptr<PartedCatalogue> parted = SplitAt180(catalogue);
  const catalogue::MapCatalogue& maps = parted ? parted->catalogue : catalogue;
  std::vector<MapPlan> plans;
  int64_t layers = 0;
  bool planned = PlanAll(maps, JoinGroups(maps, options.join), messages, options, plans, layers);
  if (planned && layers > MaxLayers) {
    messages.Show(TooManyLayersMessage(layers), "Error");
    planned = false;
  }
  if (record) {
    *record = PlanRecord(maps, plans);
    record->maps = catalogue.mapCount;
  }
  return planned;
}

}  // namespace

bool PlanBuild(const catalogue::MapCatalogue& catalogue, const BuildOptions& options, MessageSink& messages,
               LayerPlan& plan) {
  return PlanOf(catalogue, options, messages, &plan);
}

std::vector<std::string> SplitQuestions(const catalogue::MapCatalogue& catalogue,
                                        const BuildOptions& options) {
  std::vector<std::string> questions;
  BuildOptions asking = options;
  asking.splitMap = [&questions](const std::string& question) {
    questions.push_back(question);
    return true;
  };
  RecordingMessageSink quiet;
  PlanOf(catalogue, asking, quiet, nullptr);
  return questions;
}

BuildSummary SummaryOf(const LayerPlan& plan, const std::string& path) {
  BuildSummary summary;
  summary.maps = plan.maps;
  summary.tiles = plan.Tiles();
  for (const PlannedLayer& layer : plan.layers) summary.layers.push_back(LayerLine(layer));
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  summary.bytes = error ? 0 : uint64_t(size);
  return summary;
}

std::string SummaryText(const std::string& path, const BuildSummary& summary) {
  char size[32];
  if (summary.bytes >= (uint64_t(1) << 20))
    std::snprintf(size, sizeof size, "%.1f MiB", double(summary.bytes) / double(uint64_t(1) << 20));
  else
    std::snprintf(size, sizeof size, "%.1f KiB", double(summary.bytes) / 1024.0);
  return "Wrote " + path + ": " + std::to_string(summary.maps) + (summary.maps == 1 ? " map, " : " maps, ") +
         std::to_string(summary.tiles) + (summary.tiles == 1 ? " tile, " : " tiles, ") + size;
}

}  // namespace karovel::rmp
