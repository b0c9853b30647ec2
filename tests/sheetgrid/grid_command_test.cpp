/*
 * Runs the grid and georef commands end to end on drawn test sheets and checks their results. Grid
 * is given two clicked crossings and writes a points file beside the picture, plus a face file
 * with --face. The tests read both files back with the same parsers a georeferencer uses. Georef
 * then consumes the points file, and its north-up output is searched again for crossings. A points
 * file it cannot use must leave no output behind.
 */
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "base/file_io.h"
#include "georef/gdal_support.h"
#include "georef/grid_points_file.h"
#include "georef/import_georeferenced.h"
#include "sheetgrid/grid_finder.h"
#include "tests/sheetgrid/test_sheet.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/command_outcome.h"

namespace karovel::tools {
namespace {

using karovel::testing::SheetCrossing;

// Crossing (i, j) of a test sheet is given map coordinates East0 + i * Interval, North0 + j *
// Interval, so crossing (-1, 1) is at 499000, 5001000.
constexpr double East0 = 500000, North0 = 5000000, Interval = 1000;

std::string PointArg(const SheetCrossing& c) {
  std::ostringstream text;
  text << std::floor(c.x) + 0.5 << "," << std::floor(c.y) + 0.5 << "," << East0 + c.i * Interval << ","
       << North0 + c.j * Interval;
  return text.str();
}

// The two seeds are the diagonal crossings (-1, 1) and (1, -1), so both must exist on the sheet;
// the picture path goes last, after the options.
Args GridArgs(const karovel::testing::TestSheet& sheet, const std::string& picture) {
  return {"--crs",      "EPSG:32632",
          "--interval", "1000",
          "--point",    PointArg(*sheet.At(-1, 1)),
          "--point",    PointArg(*sheet.At(1, -1)),
          picture};
}

// A plain comma split with no quoting, enough for the numeric rows and header written here.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  return fields;
}

// The file holds what a georeferencer reads: the system on the #CRS line, the named columns, and one
// enabled point a crossing at a whole number of intervals, its y negative and its residual its dX, dY.
// Without a grid nothing is written.
TEST(GridCommand, WritesThePointsFileAReaderParses) {
  karovel::testing::TempDir dir;
  karovel::testing::SheetStyle style;
  style.turn = 5, style.warp = 2;
  const karovel::testing::TestSheet sheet = karovel::testing::DrawSheet(style);
  const std::string picture = dir.File("sheet.png");
  ASSERT_TRUE(cv::imwrite(picture, sheet.picture));
  // RunCaptured returns the exit status together with the captured stdout and stderr, so messages
  // can be checked.
  const Outcome outcome = RunCaptured(RunGrid, GridArgs(sheet, picture));
  ASSERT_EQ(outcome.status, 0) << outcome.err;

  std::ifstream in(picture + ".points");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  ASSERT_EQ(line.rfind("#CRS: ", 0), 0u);
  OGRSpatialReference system, utm;
  // The WKT starts after the six characters of "#CRS: " and must describe the same system as
  // EPSG:32632, not merely name it.
  ASSERT_EQ(system.importFromWkt(line.substr(6).c_str()), OGRERR_NONE);
  utm.importFromEPSG(32632);
  EXPECT_TRUE(system.IsSame(&utm));
  ASSERT_TRUE(std::getline(in, line));
  const std::vector<std::string> columns = Split(line);
  const std::vector<std::string> wanted = {"mapX",   "mapY", "sourceX", "sourceY",
                                           "enable", "dX",   "dY",      "residual"};
  EXPECT_EQ(columns, wanted);
  int rows = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line);
    ASSERT_EQ(f.size(), 8u) << line;
    // Recovers the crossing's grid indices from its map coordinates; they must come out as exact
    // whole numbers.
    const double i = (std::stod(f[0]) - East0) / Interval, j = (std::stod(f[1]) - North0) / Interval;
    EXPECT_EQ(i, std::round(i)) << line;
    EXPECT_EQ(j, std::round(j)) << line;
    const SheetCrossing* truth = sheet.At(int(i), int(j));
    ASSERT_TRUE(truth) << line;
    EXPECT_NEAR(std::stod(f[2]), truth->x, 1) << line;
    // sourceY is stored negated, as a georeferencer's y axis expects, so its negation is the pixel
    // row.
    EXPECT_NEAR(-std::stod(f[3]), truth->y, 1) << line;
    EXPECT_EQ(f[4], "1");
    // The residual column must be the length of the (dX, dY) vector.
    EXPECT_NEAR(std::hypot(std::stod(f[5]), std::stod(f[6])), std::stod(f[7]), 1e-9) << line;
    ++rows;
  }
  EXPECT_GT(rows, 20);
  // The command's summary on stdout reports how many points it wrote.
  EXPECT_NE(outcome.out.find(std::to_string(rows)), std::string::npos) << outcome.out;

  // A blank picture has no crossings: the command fails, names the file, and creates no points
  // file.
  const std::string blank = dir.File("blank.png");
  ASSERT_TRUE(cv::imwrite(blank, cv::Mat(sheet.picture.size(), CV_8UC3, cv::Scalar(240, 240, 240))));
  const Outcome none = RunCaptured(RunGrid, GridArgs(sheet, blank));
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("blank.png"), std::string::npos) << none.err;
  EXPECT_FALSE(FileExists(blank + ".points"));
}

// With --face the neatline's corners go to the face file beside the points file; a sheet without a
// neatline says so, still gets its points, and keeps no face from an earlier run.
TEST(GridCommand, WritesTheFaceOnlyWhereANeatlineIsPrinted) {
  karovel::testing::TempDir dir;
  // Both iterations share one picture path, so the neatline-free run also checks that the face
  // file written by the framed run is removed.
  for (const double frame : {2.5, 0.0}) {
    karovel::testing::SheetStyle style;
    style.width = 520, style.height = 420, style.spacing = 50, style.turn = 3, style.neatlineWidth = frame;
    const karovel::testing::TestSheet sheet = karovel::testing::DrawSheet(style);
    // The face file's path is derived from the points file's path.
    const std::string picture = dir.File("sheet.png"), face = georef::FaceFilePath(picture + ".points");
    ASSERT_TRUE(cv::imwrite(picture, sheet.picture));
    Args args = GridArgs(sheet, picture);
    args.insert(args.begin(), "--face");
    const Outcome outcome = RunCaptured(RunGrid, args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(FileExists(picture + ".points"));
    // Without a neatline, the run still succeeds, but a warning naming the picture goes to stderr.
    if (frame == 0) {
      EXPECT_NE(outcome.err.find("sheet.png"), std::string::npos) << outcome.err;
      EXPECT_FALSE(FileExists(face));
      continue;
    }
    std::string error;
    const std::optional<std::vector<catalogue::PixelPoint>> corners =
        georef::ParseFaceFile(karovel::testing::ReadTextFile(face), error);
    ASSERT_TRUE(corners) << error;
    ASSERT_EQ(corners->size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR((*corners)[k].x, sheet.neatline[k].x, 0.5) << k;
      EXPECT_NEAR((*corners)[k].y, sheet.neatline[k].y, 0.5) << k;
      std::ostringstream printed;
      // Each corner is also printed to stdout with two decimals.
      printed << std::fixed << std::setprecision(2) << (*corners)[k].x << "," << (*corners)[k].y;
      EXPECT_NE(outcome.out.find(printed.str()), std::string::npos) << outcome.out;
    }
  }
}

// After grid and georef with nothing more, every crossing of a turned, warped sheet lies in the
// north-up picture within half a pixel of where its coordinates put it.
TEST(GridCommand, GeorefPlacesTheSheetByItsPoints) {
  karovel::testing::TempDir dir;
  karovel::testing::SheetStyle style;
  style.turn = 6, style.warp = 3, style.noise = 3;
  const karovel::testing::TestSheet sheet = karovel::testing::DrawSheet(style);
  const std::string picture = dir.File("sheet.png");
  ASSERT_TRUE(cv::imwrite(picture, sheet.picture));
  ASSERT_EQ(RunCaptured(RunGrid, GridArgs(sheet, picture)).status, 0);
  // Above twenty points, the picture is placed the same way as one with ground control points.
  EXPECT_GT(georef::PlacingGcpCount(picture), 20);  // the window asks how to warp it, as for GCPs
  // Georef writes sheet.gmap and, beside the picture, sheet-north-up.tif, the file checked next.
  const Outcome georef = RunCaptured(RunGeoref, {"-o", dir.File("sheet.gmap"), picture});
  ASSERT_EQ(georef.status, 0) << georef.err;

  const std::string placed = dir.File("sheet-north-up.tif");
  georef::InitGdal();
  const georef::Dataset dataset(GDALOpen(placed.c_str(), GA_ReadOnly));
  ASSERT_TRUE(dataset);
  double gt[6];
  ASSERT_EQ(GDALGetGeoTransform(dataset.get(), gt), CE_None);
  OGRSpatialReference utm, wgs84 = georef::Wgs84LonLat();
  utm.importFromEPSG(32632);
  // Traditional GIS order keeps easting in x and northing in y, so Transform takes and returns x,
  // y in that order.
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const std::unique_ptr<OGRCoordinateTransformation> toLonLat(
      OGRCreateCoordinateTransformation(&utm, &wgs84));
  // Maps crossing (i, j) to lon/lat and then to a pixel through the geotransform, treating it as
  // axis-aligned (only gt[1] and gt[5] scale). The GridPoint keeps the crossing's UTM coordinates
  // so found points can be matched back to it.
  const auto where = [&](int i, int j) {
    double x = East0 + i * Interval, y = North0 + j * Interval;
    toLonLat->Transform(1, &x, &y);
    return sheetgrid::GridPoint{(x - gt[0]) / gt[1], (y - gt[3]) / gt[5], East0 + i * Interval,
                                North0 + j * Interval};
  };
  // The crossings as printed in the north-up picture, measured there.
  sheetgrid::GridRequest request{Interval, false, {where(-1, 1), where(1, -1), where(1, 1)}};
  std::string error;
  const std::vector<sheetgrid::GridPoint> found =
      sheetgrid::FindGridCrossings(cv::imread(placed, cv::IMREAD_COLOR), request, error);
  int wanted = 0;
  // Only printed crossings away from the face's edge are required to be found in the warped
  // result.
  for (const SheetCrossing& c : sheet.crossings) wanted += c.printed && !c.nearEdge;
  EXPECT_GE(int(found.size()), wanted) << error;
  for (const sheetgrid::GridPoint& p : found) {
    // Each found point is matched to the nearest whole crossing and must lie within half a pixel
    // of where its coordinates put it.
    const sheetgrid::GridPoint belongs =
        where(int(std::lround((p.east - East0) / Interval)), int(std::lround((p.north - North0) / Interval)));
    EXPECT_LE(std::hypot(p.x - belongs.x, p.y - belongs.y), 0.5) << p.east << " " << p.north;
  }
}

// A points file that cannot place the picture stops georef with a message naming it, and nothing is
// written.
TEST(GridCommand, GeorefRefusesAPointsFileItCannotUse) {
  karovel::testing::TempDir dir;
  const std::string picture = dir.File("scan.png");
  ASSERT_TRUE(cv::imwrite(picture, cv::Mat(40, 60, CV_8UC3, cv::Scalar(200, 210, 220))));
  const std::string header = "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n";
  // Three unusable files: a non-numeric mapY, a single point that is disabled, and five columns
  // with no header.
  for (const std::string& text : {header + "500000,5000000,10,-10,1,0,0,0\n500000,oops,20,-20,1,0,0,0\n",
                                  header + "500000,5000000,10,-10,0,0,0,0\n", std::string("1,2,3,4,1\n")}) {
    karovel::testing::WriteTextFile(picture + ".points", text);
    const Outcome outcome = RunCaptured(RunGeoref, {"-o", dir.File("scan.gmap"), picture});
    EXPECT_EQ(outcome.status, 1) << text;
    EXPECT_NE(outcome.err.find("scan.png.points"), std::string::npos) << outcome.err;
    // Georef must fail before writing either of its outputs.
    EXPECT_FALSE(FileExists(dir.File("scan-north-up.tif")));
    EXPECT_FALSE(FileExists(dir.File("scan.gmap")));
  }
}

}  // namespace
}  // namespace karovel::tools
