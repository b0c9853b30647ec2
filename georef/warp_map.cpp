#include "georef/warp_map.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <sys/stat.h>

#include "base/file_io.h"
#include "georef/affine_fit.h"
#include "georef/gdal_support.h"
#include "georef/map_limits.h"
#include "georef/north_up_warp.h"

namespace karovel::georef {

namespace {

using catalogue::ColFname;
using catalogue::ColName;
using catalogue::MapCatalogue;

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// A MEM dataset over the working bitmap's pixels (no copy), placed by gt on WGS 84.
Dataset WrapBitmap(const image::WorkingBitmap& bitmap, const GeoTransform& gt) {
  Dataset dataset(
      GDALCreate(GDALGetDriverByName("MEM"), "", bitmap.width, bitmap.height, 0, GDT_Byte, nullptr));
  if (!dataset) return dataset;
  for (int band = 0; band < 3; ++band) {
    char pointer[64] = {};
    CPLPrintPointer(pointer, const_cast<uint8_t*>(bitmap.pixels.get()) + band, sizeof(pointer) - 1);
    char** options = CSLSetNameValue(nullptr, "DATAPOINTER", pointer);
    options = CSLSetNameValue(options, "PIXELOFFSET", "3");
    options = CSLSetNameValue(options, "LINEOFFSET", std::to_string(bitmap.RowBytes()).c_str());
    const CPLErr added = GDALAddBand(dataset.get(), GDT_Byte, options);
    CSLDestroy(options);
    if (added != CE_None) return Dataset();
  }
  double transform[6] = {gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]};
  GDALSetGeoTransform(dataset.get(), transform);
  const OGRSpatialReference wgs84 = Wgs84LonLat();
  GDALSetSpatialRef(dataset.get(), OGRSpatialReference::ToHandle(const_cast<OGRSpatialReference*>(&wgs84)));
  return dataset;
}

// The map takes the warped picture: path, size, calibration, and each point's pixel where the fit puts
// it on the new grid. Untouched (all zero) point slots stay zero.
void TakeWarpedPicture(MapCatalogue& catalogue, int index, const GeoTransform& fit, const NorthUpGrid& grid,
                       const std::string& path) {
  const int row = index + 1;
  catalogue.entries[size_t(index)] = EntryOf(grid);
  for (catalogue::ReferencePoint& p : catalogue.points[size_t(index)]) {
    if (!p.active && p.pixelX == 0 && p.pixelY == 0 && p.latitude == 0 && p.longitude == 0) continue;
    const double lon = fit[0] + p.pixelX * fit[1] + p.pixelY * fit[2];
    const double lat = fit[3] + p.pixelX * fit[4] + p.pixelY * fit[5];
    PixelOnGrid(grid, lon, lat, p.pixelX, p.pixelY);
  }
  catalogue.grid2.SetCell(row, ColFname, path);
  catalogue.grid1.SetCell(row, catalogue::ColSize,
                          std::to_string(grid.width) + "x" + std::to_string(grid.height));
  catalogue.grid1.SetCell(
      row, catalogue::ColMB,
      catalogue::MegabytesText(int32_t(grid.width), int32_t(grid.height), catalogue.decimalSeparator));
  catalogue.grid1.SetCell(row, catalogue::ColR, "Y");
}

}  // namespace

std::string NorthUpPath(const std::string& picturePath) {
  const std::string folder = FolderPart(picturePath);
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
                    const ChooseTargetFn& chooseTarget, Progress* progress, bool pictureLoaded) {
  if (!catalogue.HasMap(index + 1)) return false;
  const std::string name = catalogue.grid1.Cell(index + 1, ColName);
  const auto& points = catalogue.points[size_t(index)];
  if (ActivePointCount(points) < MinWarpPoints) {
    messages.Show(TooFewWarpPointsMessage(name), "Error");
    return false;
  }
  const std::optional<GeoTransform> fit = FitAffine(points);
  if (!fit) {
    messages.Show(PointsInALineMessage(name), "Error");
    return false;
  }
  const std::string picture = catalogue.grid2.Cell(index + 1, ColFname);
  const catalogue::MapEntry& entry = catalogue.entries[size_t(index)];
  pictureLoaded = pictureLoaded && host.workingBitmap && host.workingBitmap->width == entry.imageWidth &&
                  host.workingBitmap->height == entry.imageHeight && !host.workingBitmap->Empty();
  if (!pictureLoaded && !image::LoadWorkingImage(host, picture)) return false;
  InitGdal();
  GdalErrors errors;
  const Dataset source = WrapBitmap(*host.workingBitmap, *fit);
  const std::string who = "Map \"" + name + "\"";
  if (!source) {
    messages.Show(who + " cannot be warped: " + errors.Text("GDAL cannot take its picture"), "Error");
    return false;
  }
  NorthUpGrid grid;
  std::string error;
  if (!PlanNorthUp({source.get(), std::string()}, grid, error)) {
    messages.Show(who + " cannot be warped: " + error, "Error");
    return false;
  }
  if (!FitsOneLayer(who, grid, messages)) return false;
  std::string target = NorthUpPath(picture);
  if (FileExists(target)) {
    target = chooseTarget ? chooseTarget(target) : std::string();
    if (target.empty()) return false;
  }
  if (!WarpToGeoTiff({source.get(), std::string()}, BandMap{}, grid, target, progress, error)) {
    messages.Show(who + ": the north-up picture " + target + " could not be written: " + error, "Error");
    return false;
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
