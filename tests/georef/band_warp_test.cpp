#include "georef/band_warp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "georef/gdal_support.h"
#include "georef/map_limits.h"
#include "georef/north_up_warp.h"
#include "image/image_loader.h"
#include "tests/georef/georef_fixture.h"
#include "tests/support/output_faults.h"
#include "tests/support/temp_dir.h"

namespace karovel::georef {
namespace {

using karovel::testing::TempDir;

constexpr int Side = 360;  // square: GDAL's warper then keeps its four-pixel bilinear kernel at any angle

// A picture turned by `degrees` against north on latitude/longitude (more than 90: its rows run upwards on
// the north-up grid, so the output is made bottom up; 90: every output band needs the whole source).
struct TurnCase {
  const char* name;
  double degrees;
};

GeoTransform Turned(double degrees) {
  const double a = degrees * M_PI / 180, lonStep = 2e-5, latStep = 1.5e-5;
  return {11.5, lonStep * std::cos(a), lonStep * std::sin(a),
          48.5, latStep * std::sin(a), -latStep * std::cos(a)};
}

// Where the centre of output pixel (i, j) lies in the source, by the placement inverted here.
void SourceOf(const GeoTransform& gt, const NorthUpGrid& grid, int64_t i, int64_t j, double& x, double& y) {
  const double lon = grid.originLon + (double(i) + 0.5) * grid.lonPerPixel - gt[0];
  const double lat = grid.originLat + (double(j) + 0.5) * grid.latPerPixel - gt[3];
  const double det = gt[1] * gt[5] - gt[2] * gt[4];
  x = (gt[5] * lon - gt[2] * lat) / det;
  y = (gt[1] * lat - gt[4] * lon) / det;
}

// The picture turned by gt written to path as a GeoTIFF on latitude/longitude, opened, and the grid it
// is warped to.
void OpenTurned(const std::string& path, const GeoTransform& gt, Dataset& dataset, NorthUpGrid& grid) {
  testing::WriteWithGdal(path, "GTiff", karovel::testing::PatternImage(Side, Side), gt.data(), "EPSG:4326");
  dataset.reset(GDALOpen(path.c_str(), GA_ReadOnly));
  ASSERT_TRUE(dataset);
  NorthUpExtent extent;
  std::string error;
  ASSERT_TRUE(PlanNorthUp({dataset.get(), std::string()}, extent, error)) << error;
  grid = TileAlignedGrid(extent);
}

class StreamedWarpAgainstGdal : public ::testing::TestWithParam<TurnCase> {};

TEST_P(StreamedWarpAgainstGdal, EveryPixelIsWithinOneLevelOfGdalsBilinearWarp) {
  InitGdal();
  TempDir dir;
  const GeoTransform gt = Turned(GetParam().degrees);
  const std::string source = dir.File("turned.tif");
  Dataset dataset;
  NorthUpGrid grid;
  ASSERT_NO_FATAL_FAILURE(OpenTurned(source, gt, dataset, grid));
  std::string error;
  ASSERT_TRUE(
      WarpToGeoTiff({dataset.get(), std::string()}, BandMap{}, grid, dir.File("gdal.tif"), nullptr, error))
      << error;
  const std::unique_ptr<image::RowReader> rows = image::OpenRowReader(source);
  ASSERT_TRUE(rows);
  Progress progress;
  ASSERT_EQ(StreamWarpToGeoTiff(*rows, gt, grid, dir.File("ours.tif"), &progress, error),
            StreamedWarp::Written)
      << error;
  EXPECT_EQ(progress.progressPercent, 100);
  // The ring holds the rows one band's width crosses when turned, and two bands' own.
  SourceMapping map;
  ASSERT_TRUE(SourceMappingOf(gt, grid, map));
  const double turn = std::fabs(std::sin(GetParam().degrees * M_PI / 180));
  EXPECT_LE(WindowRows(map, grid.width, grid.height, Side), grid.width * turn + 2 * WarpBandRows + 6);

  image::ImageHost host;
  ASSERT_TRUE(image::LoadWorkingImage(host, dir.File("gdal.tif")));
  const image::WorkingBitmap theirs = std::move(*host.workingBitmap);
  ASSERT_TRUE(image::LoadWorkingImage(host, dir.File("ours.tif")));
  const image::WorkingBitmap& ours = *host.workingBitmap;
  ASSERT_EQ(ours.width, grid.width);
  ASSERT_EQ(ours.height, grid.height);
  // A pixel belongs to the picture when its centre maps into the source; within a hundredth of a pixel of
  // the source's edge either rule may hold.
  int64_t inside = 0, far = 0;
  for (int32_t j = 0; j < ours.height; ++j)
    for (int32_t i = 0; i < ours.width; ++i) {
      double x = 0, y = 0;
      SourceOf(gt, grid, i, j, x, y);
      const double margin = std::fmin(std::fmin(x, Side - x), std::fmin(y, Side - y));
      if (std::fabs(margin) < 0.01) continue;
      inside += margin > 0;
      for (int c = 0; c < 3; ++c) {
        const int a = ours.Row(j)[i * 3 + c], b = theirs.Row(j)[i * 3 + c];
        far += margin > 0 ? std::abs(a - b) > 1 : a != 0 || b != 0;
      }
    }
  EXPECT_GT(inside, int64_t(Side) * Side * 9 / 10);
  EXPECT_EQ(far, 0);
}

// Between about 15 and 75 degrees GDAL's warper takes a turned source for a smaller one and widens its
// bilinear kernel (a blur) where ours stays four-pixel: those angles are left out.
INSTANTIATE_TEST_SUITE_P(Angles, StreamedWarpAgainstGdal,
                         ::testing::Values(TurnCase{"NorthUp", 0}, TurnCase{"Turned3", 3},
                                           TurnCase{"Turned90", 90}, TurnCase{"TurnedMinus170", -170}),
                         [](const auto& info) { return std::string(info.param.name); });

// A projected picture streamed through its mesh gives GDAL's warp of it: within one level wherever the
// pixel's centre lies a pixel or more inside the source, black in both a pixel or more outside. The
// picture is smooth, so that the two warpers' placements (ours exact to a twentieth of a pixel, GDAL's
// approximate to an eighth) show as no more than that.
TEST(StreamedProjectedWarp, GivesGdalsWarpWithinOneLevel) {
  InitGdal();
  TempDir dir;
  const std::array<double, 6> utm = {680000, 10, 0, 5375000, 0, -10};
  karovel::testing::RgbImage image{Side, Side, std::vector<uint8_t>(size_t(Side) * Side * 3)};
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) {
      uint8_t* p = image.At(x, y);
      p[0] = uint8_t(128 + 100 * std::sin(x / 7.0 + y / 11.0));
      p[1] = uint8_t(128 + 100 * std::cos(y / 5.0));
      p[2] = uint8_t((x + y) / 3);
    }
  const std::string path = dir.File("utm.tif");
  testing::WriteWithGdal(path, "GTiff", image, utm.data(), "EPSG:32632");
  const Dataset dataset(GDALOpen(path.c_str(), GA_ReadOnly));
  ASSERT_TRUE(dataset);
  const SourceGeoref source{dataset.get(), std::string()};
  NorthUpExtent extent;
  std::string error;
  ASSERT_TRUE(PlanNorthUp(source, extent, error)) << error;
  const NorthUpGrid grid = TileAlignedGrid(extent);
  ASSERT_TRUE(WarpToGeoTiff(source, BandMap{}, grid, dir.File("gdal.tif"), nullptr, error)) << error;
  ASSERT_EQ(StreamSourceToGeoTiff(source, BandMap{}, grid, {dir.File("ours.tif")}, nullptr, error),
            StreamedWarp::Written)
      << error;

  image::ImageHost host;
  ASSERT_TRUE(image::LoadWorkingImage(host, dir.File("gdal.tif")));
  const image::WorkingBitmap theirs = std::move(*host.workingBitmap);
  ASSERT_TRUE(image::LoadWorkingImage(host, dir.File("ours.tif")));
  const image::WorkingBitmap& ours = *host.workingBitmap;
  ASSERT_EQ(ours.width, grid.width);
  ASSERT_EQ(ours.height, grid.height);
  // Where each output pixel's centre lies in the source, by one transformation of them all.
  std::vector<double> east, north;
  for (int32_t j = 0; j < ours.height; ++j)
    for (int32_t i = 0; i < ours.width; ++i) {
      east.push_back(grid.originLon + (i + 0.5) * grid.lonPerPixel);
      north.push_back(grid.originLat + (j + 0.5) * grid.latPerPixel);
    }
  OGRSpatialReference utmSrs;
  utmSrs.importFromEPSG(32632);
  const OGRSpatialReference lonLat = Wgs84LonLat();
  const std::unique_ptr<OGRCoordinateTransformation> toUtm(
      OGRCreateCoordinateTransformation(&lonLat, &utmSrs));
  ASSERT_TRUE(toUtm && toUtm->Transform(east.size(), east.data(), north.data()));
  int64_t inside = 0, far = 0;
  for (int32_t j = 0; j < ours.height; ++j)
    for (int32_t i = 0; i < ours.width; ++i) {
      const size_t k = size_t(j) * size_t(ours.width) + size_t(i);
      const double x = (east[k] - utm[0]) / utm[1], y = (north[k] - utm[3]) / utm[5];
      const double margin = std::fmin(std::fmin(x, Side - x), std::fmin(y, Side - y));
      if (std::fabs(margin) < 1) continue;
      inside += margin > 0;
      for (int c = 0; c < 3; ++c) {
        const int a = ours.Row(j)[i * 3 + c], b = theirs.Row(j)[i * 3 + c];
        far += margin > 0 ? std::abs(a - b) > 1 : a != 0 || b != 0;
      }
    }
  EXPECT_GT(inside, int64_t(Side) * Side * 9 / 10);
  EXPECT_EQ(far, 0);
}

// A cancel at a progress step of either warper ends it with Cancelled and no file in the folder, not
// even the temporary one. step counts from the end when negative (-1: after the last band); 0: cancelled
// before the warp starts.
struct CancelCase {
  const char* name;
  bool streamed;  // our band warp, else GDAL's warper
  int step;
};

class CancelledWarp : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelledWarp, LeavesNoFile) {
  InitGdal();
  TempDir in, out;
  const GeoTransform gt = Turned(3);
  const std::string source = in.File("turned.tif");
  Dataset dataset;
  NorthUpGrid grid;
  ASSERT_NO_FATAL_FAILURE(OpenTurned(source, gt, dataset, grid));
  std::string error;
  std::vector<int32_t> shown;
  std::atomic<bool> cancel{false};
  int step = 0;
  Progress progress;
  progress.show = [&](int32_t percent, bool) {
    shown.push_back(percent);
    if (step > 0 && int(shown.size()) >= step) cancel = true;
  };
  const auto warp = [&](const std::string& path) {
    if (!GetParam().streamed)
      return WarpToGeoTiff({dataset.get(), std::string()}, BandMap{}, grid, path, &progress, error);
    const std::unique_ptr<image::RowReader> rows = image::OpenRowReader(source);
    return rows && StreamWarpToGeoTiff(*rows, gt, grid, path, &progress, error) == StreamedWarp::Written;
  };
  ASSERT_TRUE(warp(in.File("full.tif"))) << error;
  const int steps = int(shown.size());
  if (GetParam().streamed) {
    ASSERT_GT(steps, 2);
  }
  step = GetParam().step >= 0 ? GetParam().step : steps + 1 + GetParam().step;
  shown.clear();
  cancel = step == 0;
  progress.cancel = &cancel;
  EXPECT_THROW(warp(out.File("north-up.tif")), Cancelled);
  // Stopped at the step that cancelled (GDAL's threads report unevenly, some not on this thread).
  if (GetParam().streamed) {
    EXPECT_EQ(int(shown.size()), step);
  }
  EXPECT_EQ(karovel::testing::FilesIn(out.path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Steps, CancelledWarp,
                         ::testing::Values(CancelCase{"StreamedFirstBand", true, 1},
                                           CancelCase{"StreamedSecondBand", true, 2},
                                           CancelCase{"StreamedLastBand", true, -1},
                                           CancelCase{"GdalFromTheStart", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karovel::georef
