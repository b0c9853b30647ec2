#include "georef/warp_map.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/file_io.h"
#include "catalogue/calibration.h"
#include "georef/affine_fit.h"
#include "georef/gdal_support.h"
#include "georef/map_limits.h"
#include "georef/north_up_warp.h"
#include "image/row_reader.h"

namespace karovel::georef {

namespace {

using catalogue::MapCatalogue;
using Points = std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>;

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// A MEM dataset of width x height pixels without bands, placed by gt on WGS 84.
Dataset PlacedDataset(int32_t width, int32_t height, const GeoTransform& gt) {
  Dataset dataset(GDALCreate(GDALGetDriverByName("MEM"), "", width, height, 0, GDT_Byte, nullptr));
  if (!dataset) return dataset;
  double transform[6] = {gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]};
  GDALSetGeoTransform(dataset.get(), transform);
  const OGRSpatialReference wgs84 = Wgs84LonLat();
  GDALSetSpatialRef(dataset.get(), OGRSpatialReference::ToHandle(const_cast<OGRSpatialReference*>(&wgs84)));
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

void FitPosition(const GeoTransform& fit, const catalogue::ReferencePoint& p, double& lon, double& lat) {
  lon = fit[0] + p.pixelX * fit[1] + p.pixelY * fit[2];
  lat = fit[3] + p.pixelX * fit[4] + p.pixelY * fit[5];
}

// The grid of the warped picture of a width x height picture placed by fit, from its size alone (no
// pixel is needed); false after a message naming the map when there is none or it passes one layer.
bool PlanWarp(const std::string& who, const GeoTransform& fit, int32_t width, int32_t height,
              NorthUpGrid& grid, MessageSink& messages) {
  GdalErrors errors;
  const Dataset outline = PlacedDataset(width, height, fit);
  if (!outline) {
    messages.Show(who + " cannot be warped: " + errors.Text("GDAL cannot take its picture"), "Error");
    return false;
  }
  NorthUpExtent extent;
  std::string error;
  if (!PlanNorthUp({outline.get(), std::string()}, extent, error)) {
    messages.Show(who + " cannot be warped: " + error, "Error");
    return false;
  }
  grid = TileAlignedGrid(extent);
  return FitsOneLayer(who, grid, messages);
}

// The map takes the warped picture: path, size, calibration, and each point's pixel where the fit puts
// it on the new grid. Untouched (all zero) point slots stay zero.
void TakeWarpedPicture(MapCatalogue& catalogue, int index, const GeoTransform& fit, const NorthUpGrid& grid,
                       const std::string& path) {
  catalogue.entries[size_t(index)] = EntryOf(grid);
  for (catalogue::ReferencePoint& p : catalogue.points[size_t(index)]) {
    if (!p.active && p.pixelX == 0 && p.pixelY == 0 && p.latitude == 0 && p.longitude == 0) continue;
    double lon = 0, lat = 0;
    FitPosition(fit, p, lon, lat);
    PixelOnGrid(grid, lon, lat, p.pixelX, p.pixelY);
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

bool WarpMapNorthUp(MapCatalogue& catalogue, int index, image::ImageHost& host, MessageSink& messages,
                    const ChooseTargetFn& chooseTarget, Progress* progress, bool pictureLoaded,
                    const WarpSettings& settings) {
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
  const std::optional<GeoTransform> fit = FitAffine(points);
  if (!fit) {
    messages.Show(PointsInALineMessage(name), "Error");
    return false;
  }
  InitGdal();
  const std::string who = "Map \"" + name + "\"";
  const std::string picture = catalogue.ImagePath(index);
  const int32_t width = catalogue.entries[size_t(index)].imageWidth;
  const int32_t height = catalogue.entries[size_t(index)].imageHeight;
  // Refused from the picture's recorded size, before it is decoded.
  NorthUpGrid grid;
  if (!PlanWarp(who, *fit, width, height, grid, messages)) return false;
  std::string target = NorthUpPath(picture, settings.outDir);
  if (FileExists(target)) {
    target = chooseTarget ? chooseTarget(target) : std::string();
    if (target.empty()) return false;
  }
  pictureLoaded = pictureLoaded && host.workingBitmap && host.workingBitmap->width == width &&
                  host.workingBitmap->height == height && !host.workingBitmap->Empty();
  // Read by rows from its file where its format allows; otherwise (and when the source turns out
  // damaged) decoded whole as the loader does, which reports a failure as it always does.
  std::unique_ptr<image::RowReader> rows = pictureLoaded ? nullptr : image::OpenRowReader(picture);
  for (bool whole = !rows;; whole = true) {
    if (whole) {
      if (!pictureLoaded && !image::LoadWorkingImage(host, picture)) return false;
      pictureLoaded = true;
      rows = std::make_unique<BitmapRows>(*host.workingBitmap);
    }
    // A picture changed on disk since the map was made: the grid is its own.
    if ((rows->Width() != width || rows->Height() != height) &&
        !PlanWarp(who, *fit, rows->Width(), rows->Height(), grid, messages))
      return false;
    std::string error;
    const StreamedWarp warped = StreamWarpToGeoTiff(*rows, *fit, grid, target, progress, error);
    if (warped == StreamedWarp::Written) break;
    if (warped == StreamedWarp::Failed || whole) {
      if (error.empty()) error = "its picture could not be read";
      messages.Show(who + ": the north-up picture " + target + " could not be written: " + error, "Error");
      return false;
    }
  }
  TakeWarpedPicture(catalogue, index, *fit, grid, target);
  return true;
}

std::optional<std::pair<int32_t, int32_t>> PictureSize(const std::string& path) {
  InitGdal();
  GdalErrors errors;
  const Dataset dataset(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (!dataset || GDALGetRasterXSize(dataset.get()) <= 0 || GDALGetRasterYSize(dataset.get()) <= 0)
    return std::nullopt;
  return std::pair{int32_t(GDALGetRasterXSize(dataset.get())), int32_t(GDALGetRasterYSize(dataset.get()))};
}

}  // namespace karovel::georef
