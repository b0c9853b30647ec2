#include "georef/warp_map.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/file_io.h"
#include "catalogue/calibration.h"
#include "georef/affine_fit.h"
#include "georef/coordinate_system.h"
#include "georef/gcp_layout.h"
#include "georef/gdal_support.h"
#include "georef/map_limits.h"
#include "georef/north_up_warp.h"
#include "image/row_reader.h"

namespace karovel::georef {

namespace {

using catalogue::MapCatalogue;
using Points = std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>;

// The fit of a map's points: pixel to the coordinate system wkt ("": WGS 84 latitude/longitude).
struct MapFit {
  GeoTransform gt{};
  std::string wkt;
};

// A MEM dataset of width x height pixels without bands, placed by the fit.
Dataset PlacedDataset(int32_t width, int32_t height, const MapFit& fit) {
  Dataset dataset(GDALCreate(GDALGetDriverByName("MEM"), "", width, height, 0, GDT_Byte, nullptr));
  if (!dataset) return dataset;
  const GeoTransform& gt = fit.gt;
  double transform[6] = {gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]};
  GDALSetGeoTransform(dataset.get(), transform);
  OGRSpatialReference srs = Wgs84LonLat();
  if (!fit.wkt.empty()) srs.importFromWkt(fit.wkt.c_str());
  GDALSetSpatialRef(dataset.get(), OGRSpatialReference::ToHandle(&srs));
  return dataset;
}

// The placed dataset over the working bitmap's pixels (no copy).
Dataset WrapBitmap(const image::WorkingBitmap& bitmap, const MapFit& fit) {
  Dataset dataset = PlacedDataset(bitmap.width, bitmap.height, fit);
  for (int band = 0; band < 3 && dataset; ++band) {
    char pointer[64] = {};
    CPLPrintPointer(pointer, const_cast<uint8_t*>(bitmap.pixels.get()) + band, sizeof(pointer) - 1);
    char** options = CSLSetNameValue(nullptr, "DATAPOINTER", pointer);
    options = CSLSetNameValue(options, "PIXELOFFSET", "3");
    options = CSLSetNameValue(options, "LINEOFFSET", std::to_string(bitmap.RowBytes()).c_str());
    const CPLErr added = GDALAddBand(dataset.get(), GDT_Byte, options);
    CSLDestroy(options);
    if (added != CE_None) dataset.reset();
  }
  return dataset;
}

// A decoded picture served by rows.
class BitmapRows : public image::RowReader {
 public:
  explicit BitmapRows(const image::WorkingBitmap& bitmap)
      : RowReader(bitmap.width, bitmap.height), bitmap_(bitmap) {}
  int32_t ReadRows(uint8_t* out, int32_t count) override {
    count = std::min(count, Height() - next_);
    if (count <= 0) return 0;
    std::memcpy(out, bitmap_.Row(next_), size_t(count) * bitmap_.RowBytes());
    next_ += count;
    return count;
  }

 private:
  const image::WorkingBitmap& bitmap_;
  int32_t next_ = 0;
};

// One map's picture on its way to a warp: its name for messages, its file, its fit, its size, and the
// host that decodes it, which holds it already when pictureLoaded.
struct WarpSource {
  std::string who;
  std::string picture;
  MapFit fit;
  int32_t width = 0, height = 0;
  image::ImageHost* host = nullptr;
  bool pictureLoaded = false;
};

// What the caller of a warp gives it besides the map: where messages go, who chooses another file for
// a picture that exists, the progress, the settings.
struct WarpCall {
  MessageSink& messages;
  const ChooseTargetFn& chooseTarget;
  Progress* progress = nullptr;
  const WarpSettings& settings;
};

// The grid of the warped picture of the source, from its size alone (no pixel is needed); false after
// a message naming the map when there is none or it passes one layer.
bool PlanWarp(const WarpSource& source, NorthUpGrid& grid, MessageSink& messages,
              std::vector<NorthUpGrid>* halves = nullptr) {
  const std::string& who = source.who;
  const MapFit& fit = source.fit;
  GdalErrors errors;
  const Dataset outline = PlacedDataset(source.width, source.height, fit);
  if (!outline) {
    messages.Show(who + " cannot be warped: " + errors.Text("GDAL cannot take its picture"), "Error");
    return false;
  }
  NorthUpExtent extent;
  std::string error;
  if (!PlanNorthUp({outline.get(), fit.wkt}, extent, error)) {
    messages.Show(who + " cannot be warped: " + error, "Error");
    return false;
  }
  // With halves, a map across longitude 180 gets a grid on each side of it there.
  std::vector<NorthUpGrid> grids = NorthUpGrids(who, extent, messages, halves != nullptr);
  if (grids.size() == 1) grid = grids[0];
  if (grids.size() == 2) *halves = grids;
  return !grids.empty();
}

// The border where the fit puts it on the new grid, its edges in steps so that they bend as the warp
// bends them; none when the system cannot take it back.
std::vector<catalogue::PixelPoint> WarpedBorder(const std::vector<catalogue::PixelPoint>& border,
                                                const MapFit& fit, const NorthUpGrid& grid) {
  constexpr int Steps = 16;
  std::vector<double> lon, lat;
  for (size_t i = 0; border.size() >= 3 && i < border.size(); ++i) {
    const catalogue::PixelPoint& p = border[i];
    const catalogue::PixelPoint& q = border[(i + 1) % border.size()];
    for (int s = 0; s < Steps; ++s) {
      const double x = p.x + (q.x - p.x) * s / Steps, y = p.y + (q.y - p.y) * s / Steps;
      lon.push_back(fit.gt[0] + x * fit.gt[1] + y * fit.gt[2]);
      lat.push_back(fit.gt[3] + x * fit.gt[4] + y * fit.gt[5]);
    }
  }
  std::vector<catalogue::PixelPoint> warped;
  if (lon.empty() || (!fit.wkt.empty() && !SystemToLonLat(fit.wkt, lon, lat))) return warped;
  for (size_t k = 0; k < lon.size(); ++k) warped.push_back({grid.X(lon[k]), grid.Y(lat[k])});
  return warped;
}

// The map takes the warped picture: path, size, calibration, its border and each point's pixel where the
// fit puts them on the new grid. Untouched (all zero) point slots stay zero.
void TakeWarpedPicture(MapCatalogue& catalogue, int index, const MapFit& fit, const NorthUpGrid& grid,
                       const std::string& path) {
  // A map without a border is the whole of its picture: the warp's wedges lie outside its face.
  const catalogue::MapEntry& source = catalogue.entries[size_t(index)];
  const double w = source.imageWidth, h = source.imageHeight;
  const std::vector<catalogue::PixelPoint> frame{{0, 0}, {w, 0}, {w, h}, {0, h}};
  std::vector<catalogue::PixelPoint> border =
      WarpedBorder(source.border.empty() ? frame : source.border, fit, grid);
  catalogue.entries[size_t(index)] = EntryOf(grid);
  catalogue.entries[size_t(index)].border = std::move(border);
  std::vector<catalogue::ReferencePoint*> moved;
  std::vector<double> lon, lat;
  for (catalogue::ReferencePoint& p : catalogue.points[size_t(index)]) {
    if (!p.active && p.pixelX == 0 && p.pixelY == 0 && p.latitude == 0 && p.longitude == 0) continue;
    moved.push_back(&p);
    const double x = catalogue::PointPositionX(p), y = catalogue::PointPositionY(p);
    lon.push_back(fit.gt[0] + x * fit.gt[1] + y * fit.gt[2]);
    lat.push_back(fit.gt[3] + x * fit.gt[4] + y * fit.gt[5]);
  }
  // A point the system cannot take back keeps its old pixel (only an inactive one far off can). The new
  // pixel is the one whose centre lies nearest, so half a pixel back from the position to the corner.
  if (fit.wkt.empty() || SystemToLonLat(fit.wkt, lon, lat))
    for (size_t i = 0; i < moved.size(); ++i) {
      PixelOnGrid(grid.NearestCentre(lon[i], lat[i]), moved[i]->pixelX, moved[i]->pixelY);
      moved[i]->atCorner = false;
    }
  catalogue.SetPicture(index, path, int32_t(grid.width), int32_t(grid.height));
  catalogue.SetMarkedCalibrated(index, true);
}

}  // namespace

std::string NorthUpPath(const std::string& picturePath, const std::string& outDir) {
  const std::string folder = outDir.empty() ? FolderPart(picturePath) : outDir;
  std::string stem = FileNamePart(picturePath);
  const size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  return (folder.empty() ? std::string() : folder + "/") + stem + "-north-up.tif";
}

std::string TooFewWarpPointsMessage(const std::string& mapName) {
  return "Map \"" + mapName + "\" is left as it is: warping needs at least 3 active reference points " +
         "(2 points cannot define a rotation)";
}

std::string PointsInALineMessage(const std::string& mapName) {
  return "Map \"" + mapName + "\" is left as it is: its active reference points lie in a line, so they " +
         "define no rotation";
}

namespace {

// Points on both sides of longitude 180, all far from Greenwich, are fitted with the western ones taken
// past 180, so that the fit does not run round the globe.
Points ContinuousLongitudes(Points points) {
  bool west = false, east = false;
  for (const catalogue::ReferencePoint& p : points) {
    if (!p.active) continue;
    if (std::fabs(p.longitude) <= 90) return points;
    (p.longitude < 0 ? west : east) = true;
  }
  for (catalogue::ReferencePoint& p : points)
    if (west && east && p.active && p.longitude < 0) p.longitude += 360;
  return points;
}

// 1 or -1 when the active points go round the North or South Pole (as GCPs would), else 0.
int PointsRoundAPole(const Points& points) {
  std::vector<GDAL_GCP> gcps;
  for (const catalogue::ReferencePoint& p : points)
    if (p.active) {
      GDAL_GCP g{};
      g.dfGCPPixel = catalogue::PointPositionX(p), g.dfGCPLine = catalogue::PointPositionY(p);
      g.dfGCPX = p.longitude, g.dfGCPY = p.latitude;
      gcps.push_back(g);
    }
  return GcpsRoundAPole(int(gcps.size()), gcps.data());
}

// The points' fit in the settings' coordinate system (or latitude/longitude); false after a message.
bool FitMap(const MapCatalogue& catalogue, int index, const WarpSettings& settings, MapFit& fit,
            FitResiduals* residuals, MessageSink& messages) {
  const std::string name = catalogue.Name(index);
  const Points& points = catalogue.points[size_t(index)];
  if (settings.crs.empty()) {
    // An affine fit on latitude/longitude cannot go round a pole: say so rather than what the fit gives.
    NorthUpExtent round;
    round.poleInside = PointsRoundAPole(points);
    if (round.poleInside != 0) return PlaceableOnLatLon("Map \"" + name + "\"", round, messages);
    const std::optional<GeoTransform> gt = FitAffine(ContinuousLongitudes(points));
    if (gt) fit.gt = *gt;
    if (!gt) messages.Show(PointsInALineMessage(name), "Error");
    return gt.has_value();
  }
  std::string error;
  const std::optional<SystemFit> inSystem = FitInSystem(points, settings.crs, error);
  if (!inSystem) {
    messages.Show(
        error.empty() ? PointsInALineMessage(name) : "Map \"" + name + "\" cannot be warped: " + error,
        "Error");
    return false;
  }
  fit = {inSystem->gt, inSystem->wkt};
  if (residuals) *residuals = inSystem->residuals;
  return true;
}

// Latitude/longitude placement: the picture read by rows from its file where its format allows and
// resampled by our own bilinear kernel; otherwise (and when the source turns out damaged) decoded whole
// as the loader does, which reports a failure as it always does.
bool WarpByRows(const WarpSource& source, NorthUpGrid& grid, const std::string& target,
                const WarpCall& call) {
  const std::string& who = source.who;
  MessageSink& messages = call.messages;
  bool pictureLoaded = source.pictureLoaded;
  std::unique_ptr<image::RowReader> rows = pictureLoaded ? nullptr : image::OpenRowReader(source.picture);
  for (bool whole = !rows;; whole = true) {
    if (whole) {
      if (!pictureLoaded && !image::LoadWorkingImage(*source.host, source.picture)) return false;
      pictureLoaded = true;
      rows = std::make_unique<BitmapRows>(*source.host->workingBitmap);
    }
    // A picture changed on disk since the map was made: the grid is its own.
    if (rows->Width() != source.width || rows->Height() != source.height) {
      WarpSource changed = source;
      changed.width = rows->Width(), changed.height = rows->Height();
      if (!PlanWarp(changed, grid, messages)) return false;
    }
    std::string error;
    const StreamedWarp warped = StreamWarpToGeoTiff(*rows, source.fit.gt, grid, target, call.progress, error);
    if (warped == StreamedWarp::Written) return true;
    if (warped == StreamedWarp::Failed || whole) {
      if (error.empty()) error = "its picture could not be read";
      messages.Show(who + ": the north-up picture " + target + " could not be written: " + error, "Error");
      return false;
    }
  }
}

// Placement in another coordinate system: GDAL's warper transforms from it, over the decoded picture.
bool WarpInSystem(const WarpSource& source, NorthUpGrid& grid, const std::string& target,
                  const WarpCall& call) {
  const std::string& who = source.who;
  const MapFit& fit = source.fit;
  MessageSink& messages = call.messages;
  if (!source.pictureLoaded && !image::LoadWorkingImage(*source.host, source.picture)) return false;
  const image::WorkingBitmap& bitmap = *source.host->workingBitmap;
  // A picture changed on disk since the map was made: the grid is its own.
  if (bitmap.width != source.width || bitmap.height != source.height) {
    WarpSource changed = source;
    changed.width = bitmap.width, changed.height = bitmap.height;
    if (!PlanWarp(changed, grid, messages)) return false;
  }
  GdalErrors errors;
  const Dataset dataset = WrapBitmap(bitmap, fit);
  if (!dataset) {
    messages.Show(who + " cannot be warped: " + errors.Text("GDAL cannot take its picture"), "Error");
    return false;
  }
  std::string error;
  if (!WarpToGeoTiff({dataset.get(), fit.wkt}, BandMap{}, grid, target, call.progress, error)) {
    messages.Show(who + ": the north-up picture " + target + " could not be written: " + error, "Error");
    return false;
  }
  return true;
}

// True when host's working bitmap can be the map's picture (the caller says it is).
bool LoadedIsThePicture(const image::ImageHost& host, const catalogue::MapEntry& entry) {
  return host.workingBitmap && host.workingBitmap->width == entry.imageWidth &&
         host.workingBitmap->height == entry.imageHeight && !host.workingBitmap->Empty();
}

// A map's warp as planned: the fit of its points, the warped picture's grid, and for a map across
// longitude 180 split there the grids of its two halves.
struct WarpPlan {
  MapFit fit;
  NorthUpGrid grid;
  std::vector<NorthUpGrid> halves;
};

// The fit and the warped picture's grid; false after a message naming the map.
bool PlanMapWarp(const MapCatalogue& catalogue, int index, const WarpSettings& settings,
                 FitResiduals* residuals, MessageSink& messages, WarpPlan& plan) {
  if (!catalogue.HasMap(index + 1)) return false;
  const std::string name = catalogue.Name(index);
  const Points& points = catalogue.points[size_t(index)];
  if (ActivePointCount(points) < MinWarpPoints) {
    messages.Show(TooFewWarpPointsMessage(name), "Error");
    return false;
  }
  // The same points Calibrate refuses: a coordinate off the globe or typed with 60 minutes or more.
  if (const std::string problem = catalogue::ActivePointsProblem(catalogue, index); !problem.empty()) {
    messages.Show(problem, "Error");
    return false;
  }
  InitGdal();
  if (!FitMap(catalogue, index, settings, plan.fit, residuals, messages)) return false;
  // Refused from the picture's recorded size, before it is decoded.
  const catalogue::MapEntry& entry = catalogue.entries[size_t(index)];
  return PlanWarp({"Map \"" + name + "\"", {}, plan.fit, entry.imageWidth, entry.imageHeight}, plan.grid,
                  messages, settings.splitAt180 ? &plan.halves : nullptr);
}

// The first characters of a map's name that the grid shows.
std::string ShownName(const std::string& name) {
  size_t end = 0;
  for (int count = 0; end < name.size(); ++end)
    if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80 && ++count > catalogue::NameLength) break;
  return name.substr(0, end);
}

// The source's picture warped onto grid into target, by rows or in its coordinate system.
bool WarpOnto(const WarpSource& source, NorthUpGrid& grid, const std::string& target, const WarpCall& call) {
  return source.fit.wkt.empty() ? WarpByRows(source, grid, target, call)
                                : WarpInSystem(source, grid, target, call);
}

// A map across longitude 180: its picture warped onto each half, then the map becomes the west one and
// the east one is added; nothing is written or changed when either cannot be.
bool WarpHalves(MapCatalogue& catalogue, int index, WarpSource source, const WarpCall& call,
                const std::vector<NorthUpGrid>& halves) {
  MessageSink& messages = call.messages;
  const WarpSettings& settings = call.settings;
  if (catalogue.mapCount >= catalogue::MaxMaps) {
    messages.Show(catalogue::CatalogueFullMessage, "Error");
    return false;
  }
  const std::string name = catalogue.Name(index);
  const std::string target =
      settings.target.empty() ? NorthUpPath(source.picture, settings.outDir) : settings.target;
  std::array<std::string, 2> targets;
  for (size_t k = 0; k < 2; ++k) {
    targets[k] = settings.halfTargets[k].empty() ? HalfPath(target, SideOf180(k)) : settings.halfTargets[k];
    if (!settings.target.empty() || !settings.halfTargets[k].empty() || !FileExists(targets[k])) continue;
    targets[k] = call.chooseTarget ? call.chooseTarget(targets[k]) : std::string();
    if (targets[k].empty()) return false;
  }
  for (size_t k = 0; k < 2; ++k) {
    NorthUpGrid grid = halves[k];
    bool written = false;
    try {
      written = WarpOnto(source, grid, targets[k], call);
    } catch (...) {  // a cancel: nothing of the map stays
      if (k == 1) ::unlink(targets[0].c_str());
      throw;
    }
    if (!written) {
      if (k == 1) ::unlink(targets[0].c_str());
      return false;
    }
    // The other coordinate system's warp decoded the picture into host.
    source.pictureLoaded = source.pictureLoaded || !source.fit.wkt.empty();
  }
  const catalogue::MapRecord west = CornerRecord(halves[0]);
  catalogue.entries[size_t(index)] = west.entry;
  catalogue.points[size_t(index)] = west.points;
  catalogue.SetPicture(index, targets[0], int32_t(halves[0].width), int32_t(halves[0].height));
  catalogue.SetMarkedCalibrated(index, true);
  catalogue.grid1.SetCell(index + 1, catalogue::ColName, ShownName(name + "-west"));
  return catalogue::AddMap(catalogue, *source.host, messages, targets[1], name + "-east",
                           catalogue.MapFileName(index), CornerRecord(halves[1]));
}

}  // namespace

bool CanWarpMap(const MapCatalogue& catalogue, int index, MessageSink& messages,
                const WarpSettings& settings) {
  return WarpedPictureCount(catalogue, index, messages, settings) > 0;
}

int WarpedPictureCount(const MapCatalogue& catalogue, int index, MessageSink& messages,
                       const WarpSettings& settings) {
  WarpPlan plan;
  if (!PlanMapWarp(catalogue, index, settings, nullptr, messages, plan)) return 0;
  return plan.halves.empty() ? 1 : int(plan.halves.size());
}

bool WarpMapNorthUp(MapCatalogue& catalogue, int index, image::ImageHost& host, MessageSink& messages,
                    const WarpRequest& request) {
  const WarpSettings& settings = request.settings;
  const ChooseTargetFn& chooseTarget = request.chooseTarget;
  WarpPlan plan;
  if (!PlanMapWarp(catalogue, index, settings, request.residuals, messages, plan)) return false;
  const catalogue::MapEntry& entry = catalogue.entries[size_t(index)];
  const WarpSource source{"Map \"" + catalogue.Name(index) + "\"",
                          catalogue.ImagePath(index),
                          plan.fit,
                          entry.imageWidth,
                          entry.imageHeight,
                          &host,
                          request.pictureLoaded && LoadedIsThePicture(host, entry)};
  const WarpCall call{messages, chooseTarget, request.progress, settings};
  if (!plan.halves.empty()) return WarpHalves(catalogue, index, source, call, plan.halves);
  std::string target =
      settings.target.empty() ? NorthUpPath(source.picture, settings.outDir) : settings.target;
  if (settings.target.empty() && FileExists(target)) {
    target = chooseTarget ? chooseTarget(target) : std::string();
    if (target.empty()) return false;
  }
  if (!WarpOnto(source, plan.grid, target, call)) return false;
  TakeWarpedPicture(catalogue, index, plan.fit, plan.grid, target);
  return true;
}

std::optional<std::pair<int32_t, int32_t>> PictureSize(const std::string& path) {
  InitGdal();
  GdalErrors errors;
  const Dataset dataset(OpenRaster(path));
  if (!dataset || GDALGetRasterXSize(dataset.get()) <= 0 || GDALGetRasterYSize(dataset.get()) <= 0)
    return std::nullopt;
  return std::pair{int32_t(GDALGetRasterXSize(dataset.get())), int32_t(GDALGetRasterYSize(dataset.get()))};
}

}  // namespace karovel::georef
