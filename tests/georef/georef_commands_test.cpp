// karovel-rmp warp and georef, end to end with build and inspect.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "catalogue/calibration.h"
#include "georef/gcp_fit.h"
#include "georef/gdal_support.h"
#include "georef/warp_map.h"
#include "mapfiles/load_map_files.h"
#include "mapfiles/map_file.h"
#include "tests/georef/georef_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/command_outcome.h"

namespace karovel::georef {
namespace {

using namespace karovel::georef::testing;
using karovel::testing::ReadTextFile;
using karovel::testing::TempDir;
using tools::Outcome;
using tools::RunCaptured;

// Fixture: two maps in one catalogue, written to maps.gmap, which most tests read back as the warp
// input. Map 0 ("tilted") has four points but no calibration entry. Map 1 ("hand") has a
// calibration entry and only two points.
struct GeorefCommands : ::testing::Test {
  // A picture rotated by 3 degrees with four points at its corner marks ("tilted"), and a north-up one
  // calibrated by hand from two points ("hand"), in one map file.
  void SetUp() override {
    // Affine pixel-to-degree transform turned by 3 degrees (0.9986 and 0.0523 are its cosine and
    // sine), with pixels 6.77e-5 degrees wide and 4.52e-5 high. Pixel (20, 20) gives lon 11.5 +
    // 0.0013521 + 0.0000708 ≈ 11.50142 and lat 48.5 + 0.0000473 - 0.0009027 ≈ 48.49914.
    const std::array<double, 6> gt = {11.5, 6.77e-5 * 0.9986, 6.77e-5 * 0.0523,
                                      48.5, 4.52e-5 * 0.0523, -4.52e-5 * 0.9986};
    // The point pixels sit 20 pixels in from each edge of the 200 by 150 picture.
    const int pixels[4][2] = {{20, 20}, {180, 20}, {20, 130}, {180, 130}};
    std::vector<Mark> marks;
    for (const auto& p : pixels) {
      Mark m{0, 0, {255, 0, 0}};
      // Each mark's ground position comes from the same transform as its point, so the drawn mark
      // and the point agree exactly.
      AffinePlacement(gt)(p[0], p[1], m.lon, m.lat);
      marks.push_back(m);
    }
    karovel::testing::WriteFile(dir.File("tilted.png"), karovel::testing::EncodePng(RenderMap(
                                                            200, 150, AffinePlacement(gt), marks, 15)));
    karovel::testing::WriteFile(dir.File("hand.png"),
                                karovel::testing::EncodePng(karovel::testing::PatternImage(120, 90)));
    // The points are filled in after AddMap, straight into row 0, so this map has points but no
    // calibration until a test calls Calibrate.
    ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, dir.File("tilted.png"), "tilted", ""));
    // Point fields go pixel x, pixel y, then latitude before longitude, then true.
    for (int k = 0; k < 4; ++k)
      catalogue.points[0][size_t(k)] = {pixels[k][0], pixels[k][1], marks[size_t(k)].lat,
                                        marks[size_t(k)].lon, true};
    catalogue::MapRecord hand;
    // Hand calibration: origin at lon 12.0, lat 48.6, with 1e-4 degrees of longitude and -7e-5 of
    // latitude a pixel.
    hand.entry = {12.0, 48.6, 1e-4, -7e-5, 0, 0, true};
    hand.points[0] = {0, 0, 48.6, 12.0, true};
    // The second point lies exactly on that calibration: pixel (100, 80) gives lat 48.6 - 0.0056 =
    // 48.5944 and lon 12.0 + 0.01 = 12.01.
    hand.points[1] = {100, 80, 48.6 - 80 * 7e-5, 12.0 + 100 * 1e-4, true};
    // With only two points, this map is the one warp refuses with TooFewWarpPointsMessage in the
    // tests below. It is still written to the output map file.
    ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, dir.File("hand.png"), "hand", "", hand));
    mapfiles::WriteMapFileRows(catalogue, 1, 2, dir.File("maps.gmap"));
  }
  TempDir dir;
  catalogue::MapCatalogue catalogue;
  image::ImageHost host;
  RecordingMessageSink messages;
};

TEST_F(GeorefCommands, WarpWritesTheWarpedMapsAndKeepsTheOthers) {
  const std::string out = dir.File("out.gmap");
  Outcome run = RunCaptured(tools::RunWarp, {"-o", out, dir.File("maps.gmap")});
  // Status 1 comes from the refused hand map alone. The tilted map is still warped and written.
  EXPECT_EQ(run.status, 1);  // the two-point map is kept, with its message
  EXPECT_EQ(run.err, "Error: " + TooFewWarpPointsMessage("hand") + "\n");
  const std::string text = ReadTextFile(out);
  // Map file lines end in CRLF, so a path is matched together with its "\r\n".
  EXPECT_NE(text.find("Path=" + dir.File("tilted-north-up.tif") + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("Path=" + dir.File("hand.png") + "\r\n"), std::string::npos);

  // The written file round-trips, and the warped map's points now fit within half a pixel.
  run = RunCaptured(tools::RunMaps, {out});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, text);
  // --residuals prints tab-separated lines of map name, point, dx, dy and metres; each map's "rms"
  // summary line is skipped here.
  run = RunCaptured(tools::RunMaps, {"--residuals", out});
  std::istringstream lines(run.out);
  std::string name, point, dx, dy, metres;
  int tilted = 0;
  while (std::getline(lines, name, '\t') && std::getline(lines, point, '\t') &&
         std::getline(lines, dx, '\t') && std::getline(lines, dy, '\t') && std::getline(lines, metres)) {
    if (name != "tilted" || point == "rms") continue;
    ++tilted;
    EXPECT_LE(std::fabs(std::stod(dx)), 0.5);
    EXPECT_LE(std::fabs(std::stod(dy)), 0.5);
  }
  // All four tilted points must have been seen, so an empty or misparsed output cannot pass.
  EXPECT_EQ(tilted, 4);

  // A second run meets the picture it wrote: replaced only with --force.
  run = RunCaptured(tools::RunWarp, {"-o", out, dir.File("maps.gmap")});
  // Without --force, an existing warped picture is an error rather than being overwritten.
  EXPECT_NE(
      run.err.find("Error: " + dir.File("tilted-north-up.tif") + " exists; give --force to replace it\n"),
      std::string::npos);
  run = RunCaptured(tools::RunWarp, {"--force", "-o", out, dir.File("maps.gmap")});
  // With --force, the only error left is the refused hand map.
  EXPECT_EQ(run.err, "Error: " + TooFewWarpPointsMessage("hand") + "\n");
}

// --crs reaches the warp, which reports each warped map's fit; a system GDAL does not know is wrong usage
// and writes nothing.
TEST_F(GeorefCommands, CrsFitsThePointsInTheMapsOwnSystem) {
  const std::string out = dir.File("out.gmap");
  Outcome run = RunCaptured(tools::RunWarp, {"--crs", "EPSG:0", "-o", out, dir.File("maps.gmap")});
  // An unknown system is a usage error (status 2), found before any map is warped, so no map file
  // appears.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("EPSG:0"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(out));

  run = RunCaptured(tools::RunWarp, {"--crs", "EPSG:32632", "-o", out, dir.File("maps.gmap")});
  EXPECT_EQ(run.err, "Error: " + TooFewWarpPointsMessage("hand") + "\n");
  // RMS starts with 0.0 because the four points lie on one affine transform, which stays affine to
  // within rounding once projected into UTM.
  const std::string head = "tilted: fitted in EPSG:32632: RMS 0.0";
  EXPECT_EQ(run.out.substr(0, head.size()), head) << run.out;
  EXPECT_NE(ReadTextFile(out).find("tilted-north-up.tif"), std::string::npos);
}

// warp splits a map across longitude 180 into two calibrated maps with a picture each, and warps
// neither of them again.
TEST_F(GeorefCommands, WarpSplitsAMapAcrossLongitude180) {
  // The sheet starts at lon 179.99 with 1e-4 degrees a pixel, so pixel x 100 reaches 180. Pixel
  // (190, 10) is at lon 180.009, which is stored as -179.991.
  const std::array<double, 6> gt = {179.99, 1e-4, 0, -17, 0, -1e-4};
  karovel::testing::WriteFile(dir.File("sheet.png"),
                              karovel::testing::EncodePng(karovel::testing::PatternImage(200, 100)));
  catalogue::MapCatalogue sheet;
  ASSERT_TRUE(catalogue::AddMap(sheet, host, messages, dir.File("sheet.png"), "sheet", ""));
  const int pixels[3][2] = {{10, 10}, {190, 10}, {10, 90}};
  for (size_t k = 0; k < 3; ++k) {
    double lon = 0, lat = 0;
    AffinePlacement(gt)(pixels[k][0], pixels[k][1], lon, lat);
    // Longitudes past 180 are wrapped into -180..180, as a map across the antimeridian would be
    // calibrated.
    sheet.points[0][k] = {pixels[k][0], pixels[k][1], lat, lon > 180 ? lon - 360 : lon, true};
  }
  mapfiles::WriteMapFileRows(sheet, 1, 1, dir.File("sheet.gmap"));
  const std::string out = dir.File("warped");
  std::filesystem::create_directory(out);
  const Outcome run =
      RunCaptured(tools::RunWarp, {"--out-dir", out, "-o", dir.File("out.gmap"), dir.File("sheet.gmap")});
  EXPECT_EQ(run.status, 0) << run.err;
  catalogue::MapCatalogue read;
  mapfiles::LoadMapFiles(read, host, messages, {dir.File("out.gmap")}, nullptr);
  // The split yields two maps, each calibrated, and exactly two pictures in the output folder.
  ASSERT_EQ(read.mapCount, 2);
  EXPECT_TRUE(read.MarkedCalibrated(0) && read.MarkedCalibrated(1));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 2);
}

TEST_F(GeorefCommands, OutDirTakesTheWarpedPictures) {
  const std::string out = dir.File("warped");
  std::filesystem::create_directory(out);
  // A north-up UTM zone 32N sheet with 5 m pixels, georeferenced by GDAL rather than by points.
  const std::array<double, 6> utm = {680000, 5, 0, 5375000, 0, -5};
  WriteWithGdal(dir.File("sheet.tif"), "GTiff", karovel::testing::PatternImage(260, 180), utm.data(),
                "EPSG:32632");
  Outcome run =
      RunCaptured(tools::RunGeoref, {"--out-dir", out, "-o", dir.File("sheet.gmap"), dir.File("sheet.tif")});
  EXPECT_EQ(run.status, 0) << run.err;
  run = RunCaptured(tools::RunWarp, {"--out-dir", out, "-o", dir.File("out.gmap"), dir.File("maps.gmap")});
  EXPECT_EQ(run.err, "Error: " + TooFewWarpPointsMessage("hand") + "\n");
  for (const char* name : {"sheet", "tilted"}) {
    const std::string picture = std::string(name) + "-north-up.tif";
    // With --out-dir, both the georef picture and the warp picture go into that folder and nowhere
    // else.
    EXPECT_TRUE(std::filesystem::exists(out + "/" + picture)) << picture;
    EXPECT_FALSE(std::filesystem::exists(dir.File(picture))) << picture;
  }
  EXPECT_NE(ReadTextFile(dir.File("out.gmap")).find("tilted-north-up.tif"), std::string::npos);
}

// One run writes no file twice: same-named pictures from two folders get two warped pictures. A folder
// that is not there is refused before anything is written.
TEST_F(GeorefCommands, OneRunNeverWritesOneFileTwice) {
  const std::string out = dir.File("warped");
  const std::array<double, 6> utm = {680000, 5, 0, 5375000, 0, -5};
  for (const char* folder : {"a", "b"}) {
    std::filesystem::create_directory(dir.File(folder));
    WriteWithGdal(dir.File(std::string(folder) + "/sheet.tif"), "GTiff",
                  karovel::testing::PatternImage(60, 40), utm.data(), "EPSG:32632");
  }
  // Both inputs are named sheet.tif, so their warped pictures would have the same name.
  const std::vector<std::string> args = {
      "--out-dir", out, "-o", dir.File("sheets.gmap"), dir.File("a/sheet.tif"), dir.File("b/sheet.tif")};
  Outcome run = RunCaptured(tools::RunGeoref, args);
  // The output folder does not exist yet, so the run fails (status 1) before writing either the
  // folder or the map file.
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(dir.File("sheets.gmap")));
  // The second pass checks that --force does not change this: two distinct pictures are written
  // either way.
  for (const bool force : {false, true}) {
    std::vector<std::string> again = args;
    if (force) again.insert(again.begin(), "--force");
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    run = RunCaptured(tools::RunGeoref, again);
    EXPECT_EQ(run.status, 0) << run.err;
    catalogue::MapCatalogue read;
    mapfiles::LoadMapFiles(read, host, messages, {dir.File("sheets.gmap")}, nullptr);
    ASSERT_EQ(read.mapCount, 2);
    EXPECT_NE(read.ImagePath(0), read.ImagePath(1));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 2);
  }
}

// --transform chooses how a picture placed by GCPs is warped, and its fit is reported.
TEST_F(GeorefCommands, GcpPicturesReportTheirFit) {
  // North-up geotransform that WriteGeoTiffWithGcps turns into GCPs in EPSG:4326.
  const std::array<double, 6> gt = {11.5, 1e-4, 0, 48.5, 0, -7e-5};
  WriteGeoTiffWithGcps(dir.File("gcps.tif"), karovel::testing::PatternImage(60, 40), gt, "EPSG:4326");
  // poly4 is not an accepted transform, so it is a usage error (status 2).
  Outcome run =
      RunCaptured(tools::RunGeoref, {"--transform", "poly4", "-o", dir.File("g.gmap"), dir.File("gcps.tif")});
  EXPECT_EQ(run.status, 2);
  run = RunCaptured(tools::RunGeoref, {"--transform", "tps", "-o", dir.File("g.gmap"), dir.File("gcps.tif")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The GCPs lie on an affine map, so the thin-plate spline fits them with a residual that rounds
  // to 0.00 px.
  const std::string head = "gcps: " + GcpTransformText(GcpTransform::Tps) + ": RMS 0.00 px";
  EXPECT_EQ(run.out.substr(0, head.size()), head) << run.out;
  // A fit more than a pixel off warns, and the map is still made.
  const std::vector<std::array<double, 2>> pixels = {{0, 0}, {60, 0}, {0, 40}, {60, 40}, {30, 20}};
  const Placement bowed = [&](double x, double y, double& lon, double& lat) {
    // Only the middle point (30, 20) is moved, 5 pixels down. No polynomial or other chosen fit
    // then passes through all five points within a pixel, so a warning is printed.
    AffinePlacement(gt)(x, y + (x == 30 ? 5 : 0), lon, lat);
  };
  WriteGeoTiffWithGcpsAt(dir.File("bowed.tif"), karovel::testing::PatternImage(60, 40), pixels, bowed,
                         "EPSG:4326");
  run = RunCaptured(tools::RunGeoref, {"-o", dir.File("b.gmap"), dir.File("bowed.tif")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.substr(0, 8), "Warning:") << run.err;
}

TEST_F(GeorefCommands, AGeoreferencedMapAndAHandCalibratedOneMakeOneRmp) {
  const std::array<double, 6> utm = {680000, 5, 0, 5375000, 0, -5};
  WriteWithGdal(dir.File("sheet.tif"), "GTiff", karovel::testing::PatternImage(260, 180), utm.data(),
                "EPSG:32632");
  Outcome run = RunCaptured(tools::RunGeoref, {"-o", dir.File("sheet.gmap"), dir.File("sheet.tif")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("sheet-north-up.tif")));
  run = RunCaptured(tools::RunBuild,
                    {"-o", dir.File("out.rmp"), dir.File("sheet.gmap"), dir.File("maps.gmap")});
  // Building fails while the tilted map has points but no calibration.
  ASSERT_EQ(run.status, 1);  // the tilted map was never calibrated
  // Calibrating map 0 and rewriting maps.gmap lets the same build succeed.
  catalogue::Calibrate(catalogue, 0, messages);
  mapfiles::WriteMapFileRows(catalogue, 1, 2, dir.File("maps.gmap"));
  run = RunCaptured(tools::RunBuild,
                    {"-o", dir.File("out.rmp"), dir.File("sheet.gmap"), dir.File("maps.gmap")});
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunCaptured(tools::RunInspect, {dir.File("out.rmp")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The RMP holds the georef sheet, the tilted map and the hand map; inspect must report it as
  // consistent.
  EXPECT_NE(run.out.find("consistent: 8 members, 3 layers"), std::string::npos) << run.out;

  // Nothing to make a map of: nothing written.
  run = RunCaptured(tools::RunGeoref, {"-o", dir.File("none.gmap"), dir.File("hand.png")});
  // A picture with no georeferencing is an error, and no map file is written for it.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      "Error: " + std::string("hand.png has no georeferencing; use Import Image(s) and reference points\n"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.gmap")));
}

// --uncompressed writes the same pixels raw, so that the build makes the same RMP file from them.
TEST_F(GeorefCommands, UncompressedPicturesBuildTheSameRmp) {
  WriteWithGdal(dir.File("sheet.tif"), "GTiff", karovel::testing::PatternImage(260, 180),
                std::array<double, 6>{680000, 5, 0, 5375000, 0, -5}.data(), "EPSG:32632");
  std::string rmp[2];
  // The loop index is a bool, so rmp[false] holds the deflate build and rmp[true] the raw one.
  for (const bool raw : {false, true}) {
    const std::string folder = dir.File(raw ? "raw" : "deflate");
    std::filesystem::create_directory(folder);
    tools::Args args = {"-o", folder + "/sheet.gmap", "--out-dir", folder, dir.File("sheet.tif")};
    if (raw) args.insert(args.begin(), "--uncompressed");
    Outcome run = RunCaptured(tools::RunGeoref, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Dataset picture(GDALOpen((folder + "/sheet-north-up.tif").c_str(), GA_ReadOnly));
    ASSERT_TRUE(picture);
    const char* compression = GDALGetMetadataItem(picture.get(), "COMPRESSION", "IMAGE_STRUCTURE");
    // GDAL reports no COMPRESSION item for an uncompressed GeoTIFF, so its absence marks the raw
    // picture.
    EXPECT_EQ(compression == nullptr, raw) << (compression ? compression : "raw");
    run = RunCaptured(tools::RunBuild, {"-o", folder + "/sheet.rmp", folder + "/sheet.gmap"});
    ASSERT_EQ(run.status, 0) << run.err;
    rmp[raw] = karovel::testing::ReadTextFile(folder + "/sheet.rmp");
  }
  // The RMP bytes must match, so the compression of the intermediate picture must not affect the
  // built map.
  EXPECT_EQ(rmp[0], rmp[1]);
}

// Run from the pictures' folder with relative names, georef and warp still write full picture paths, so
// that build reads their map files from any folder.
TEST_F(GeorefCommands, WrittenMapFilesHoldFullPicturePaths) {
  WriteWithGdal(dir.File("sheet.tif"), "GTiff", karovel::testing::PatternImage(60, 40),
                std::array<double, 6>{680000, 5, 0, 5375000, 0, -5}.data(), "EPSG:32632");
  std::string relative = ReadTextFile(dir.File("maps.gmap"));
  // Strips the temporary folder prefix from every path, so relative.gmap names its pictures
  // relative to that folder.
  for (size_t at; (at = relative.find(dir.path() + "/")) != std::string::npos;)
    relative.erase(at, dir.path().size() + 1);
  karovel::testing::WriteTextFile(dir.File("relative.gmap"), relative);
  const std::filesystem::path started = std::filesystem::current_path();
  // The working directory changes for the whole process. It is restored right after the two runs,
  // before any check, so later tests see the original folder.
  std::filesystem::current_path(dir.path());
  const Outcome georef = RunCaptured(tools::RunGeoref, {"-o", "sheet.gmap", "sheet.tif"});
  const Outcome warp = RunCaptured(tools::RunWarp, {"-o", "warped.gmap", "relative.gmap"});
  std::filesystem::current_path(started);
  EXPECT_EQ(georef.status, 0) << georef.err;
  EXPECT_EQ(warp.err, "Error: " + TooFewWarpPointsMessage("hand") + "\n");
  EXPECT_NE(ReadTextFile(dir.File("sheet.gmap")).find("Path=" + dir.File("sheet-north-up.tif") + "\r\n"),
            std::string::npos);
  const std::string warped = ReadTextFile(dir.File("warped.gmap"));
  EXPECT_NE(warped.find("Path=" + dir.File("tilted-north-up.tif") + "\r\n"), std::string::npos) << warped;
  EXPECT_NE(warped.find("Path=" + dir.File("hand.png") + "\r\n"), std::string::npos) << warped;
  // Building from the test's own folder works only because sheet.gmap holds a full picture path.
  const Outcome build = RunCaptured(tools::RunBuild, {"-o", dir.File("sheet.rmp"), dir.File("sheet.gmap")});
  EXPECT_EQ(build.status, 0) << build.err;
}

}  // namespace
}  // namespace karovel::georef
