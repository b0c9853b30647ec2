#include "georef/warp_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "base/file_io.h"
#include "base/platform_error.h"
#include "catalogue/calibration.h"
#include "catalogue/residuals.h"
#include "georef/map_limits.h"
#include "image/row_reader.h"
#include "tests/georef/georef_fixture.h"
#include "tests/support/temp_dir.h"

namespace karovel::georef {
namespace {

using namespace karovel::georef::testing;
using karovel::testing::TempDir;
using karovel::testing::WriteFile;

constexpr int Width = 400, Height = 300;
constexpr double PixelMetres = 5;
const int MarkPixels[4][2] = {{40, 40}, {360, 40}, {40, 260}, {360, 260}};
const std::array<uint8_t, 3> MarkColours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 160, 0}, {255, 0, 255}};

// A map picture rotated by 3 degrees against north on a lat/lon grid, or one drawn north-up in UTM zone
// 32N (whose grid north is 1.8 degrees off true north there).
struct SourceCase {
  const char* name;
  std::array<double, 6> gt;
  std::string srs;
};

std::array<double, 6> Rotated3Degrees() {
  const double theta = 3 * M_PI / 180, lat0 = 48.5;
  const double kLon = 111320.0 * std::cos(lat0 * M_PI / 180), kLat = 110574.0;
  const double s = PixelMetres;
  return {11.5, s * std::cos(theta) / kLon, s * std::sin(theta) / kLon,
          lat0, s * std::sin(theta) / kLat, -s * std::cos(theta) / kLat};
}

class WarpMap : public ::testing::TestWithParam<SourceCase> {
 protected:
  void SetUp() override {
    const SourceCase& c = GetParam();
    const Placement place = c.srs == "EPSG:4326" ? AffinePlacement(c.gt) : ProjectedPlacement(c.gt, c.srs);
    for (int k = 0; k < 4; ++k) {
      Mark m{0, 0, MarkColours[k]};
      // Drawn around the centre of the pixel its point is placed on.
      place(MarkPixels[k][0] + 0.5, MarkPixels[k][1] + 0.5, m.lon, m.lat);
      marks.push_back(m);
    }
    picture = dir.File("scan.png");
    WriteFile(picture, karovel::testing::EncodePng(RenderMap(Width, Height, place, marks, 4 * PixelMetres)));
    ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, picture, "scan", ""));
    for (int k = 0; k < 4; ++k)
      Points()[size_t(k)] = {MarkPixels[k][0], MarkPixels[k][1], marks[size_t(k)].lat, marks[size_t(k)].lon,
                             true};
  }
  std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& Points() {
    return catalogue.points[0];
  }
  catalogue::MapEntry& Entry() { return catalogue.entries[0]; }

  TempDir dir;
  std::string picture;
  std::vector<Mark> marks;
  catalogue::MapCatalogue catalogue;
  image::ImageHost host;
  RecordingMessageSink messages;
};

TEST_P(WarpMap, NorthUpPictureFitsItsPointsAndShowsTheMarksInTheTiles) {
  catalogue::Calibrate(catalogue, 0, messages);
  const catalogue::MapResiduals before = catalogue::ComputeResiduals(Entry(), Points());
  EXPECT_GT(before.rmsPixels, catalogue::WarpAdvisedRmsPixels);
  // A border through the marks' pixel centres goes with the picture: its corners stay on the marks.
  const int corners[4] = {0, 1, 3, 2};
  for (int k : corners) Entry().border.push_back({MarkPixels[k][0] + 0.5, MarkPixels[k][1] + 0.5});

  ASSERT_TRUE(WarpMapNorthUp(catalogue, 0, host, messages));
  ASSERT_FALSE(Entry().border.empty());
  ASSERT_EQ(Entry().border.size() % 4, 0u);
  for (size_t c = 0; c < 4; ++c) {
    const catalogue::PixelPoint& p = Entry().border[c * Entry().border.size() / 4];
    const Mark& m = marks[size_t(corners[c])];
    EXPECT_NEAR(p.x, (m.lon - Entry().originLon) / Entry().lonPerPixel, 0.5) << c;
    EXPECT_NEAR(p.y, (m.lat - Entry().originLat) / Entry().latPerPixel, 0.5) << c;
  }
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(catalogue.grid2.Cell(1, catalogue::ColFname), dir.File("scan-north-up.tif"));
  EXPECT_EQ(catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  EXPECT_LT(Entry().latPerPixel, 0);
  const catalogue::MapResiduals after = catalogue::ComputeResiduals(Entry(), Points());
  ASSERT_EQ(after.points.size(), 4u);
  for (const catalogue::PointResidual& r : after.points) {
    // Each point is carried to the pixel nearest to where the fit puts it: within half a pixel (the fit's
    // own residuals are far below 0.01 pixel here).
    EXPECT_LT(std::fabs(r.dx), 0.5 + 0.01) << r.point;
    EXPECT_LT(std::fabs(r.dy), 0.5 + 0.01) << r.point;
    EXPECT_LT(r.metres, PixelMetres);
  }

  // Our own TIFF decoder reads the GeoTIFF; its size is the map's.
  ASSERT_TRUE(image::LoadWorkingImage(host, dir.File("scan-north-up.tif")));
  EXPECT_EQ(host.workingBitmap->width, Entry().imageWidth);
  EXPECT_EQ(host.workingBitmap->height, Entry().imageHeight);
  // Stored compressed, and still read by rows, as the build streams big pictures.
  const std::string warpedPath = dir.File("scan-north-up.tif");
  EXPECT_LT(std::filesystem::file_size(warpedPath),
            uint64_t(Entry().imageWidth) * Entry().imageHeight * 3 / 2);
  const std::unique_ptr<image::RowReader> rows = image::OpenRowReader(warpedPath);
  ASSERT_TRUE(rows);
  std::vector<uint8_t> all(host.workingBitmap->RowBytes() * size_t(Entry().imageHeight));
  ASSERT_EQ(rows->ReadRows(all.data(), Entry().imageHeight), Entry().imageHeight);
  EXPECT_TRUE(std::equal(all.begin(), all.end(), host.workingBitmap->Row(0)));
  const std::string grid = catalogue.grid1.Cell(1, catalogue::ColSize);
  EXPECT_EQ(grid, std::to_string(Entry().imageWidth) + "x" + std::to_string(Entry().imageHeight));
  // The source resolution is kept: about as many pixels across as the source's diagonal extent needs.
  EXPECT_NEAR(std::fabs(Entry().latPerPixel) * 110574.0, PixelMetres, 0.1);

  const TileMosaic mosaic = MosaicOfTiles(Entry(), *host.workingBitmap, dir.path());
  for (const Mark& m : marks) {
    double x = 0, y = 0, fx = 0, fy = 0;
    mosaic.Position(m.lon, m.lat, x, y);
    ASSERT_TRUE(FindMark(mosaic.picture, m, x, y, 10, fx, fy)) << x << " " << y;
    // The warped picture's origin is on the tile grid, so the build does not move it.
    EXPECT_NEAR(fx, x, 0.3);
    EXPECT_NEAR(fy, y, 0.3);
  }

  // Calibrate on the carried points gives the warped picture's calibration again.
  const catalogue::MapEntry warped = Entry();
  catalogue::Calibrate(catalogue, 0, messages);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_NEAR(Entry().originLon, warped.originLon, 0.5 * warped.lonPerPixel);
  EXPECT_NEAR(Entry().originLat, warped.originLat, 0.5 * std::fabs(warped.latPerPixel));
  EXPECT_NEAR(Entry().lonPerPixel / warped.lonPerPixel, 1, 0.005);
  EXPECT_NEAR(Entry().latPerPixel / warped.latPerPixel, 1, 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, WarpMap,
    ::testing::Values(SourceCase{"Rotated", Rotated3Degrees(), "EPSG:4326"},
                      SourceCase{"Utm32N", {680000, PixelMetres, 0, 5375000, 0, -PixelMetres}, "EPSG:32632"}),
    [](const auto& info) { return std::string(info.param.name); });

using WarpRefusal = WarpMap;

TEST_P(WarpRefusal, FewOrLinedUpPointsLeaveTheMapAsItIs) {
  catalogue::Calibrate(catalogue, 0, messages);
  auto refused = [&](const std::string& expected) {
    messages.messages.clear();
    EXPECT_FALSE(CanWarpMap(catalogue, 0, messages));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, expected);
    EXPECT_EQ(messages.messages[0].caption, "Error");
  };
  Points()[2].active = Points()[3].active = false;
  refused(TooFewWarpPointsMessage("scan"));
  // Three points on one line of pixels.
  Points()[2] = {200, 40, 48.4, 11.6, true};
  refused(PointsInALineMessage("scan"));
  // Three points apart on the picture but with coordinates on one line.
  Points()[2] = {40, 260, Points()[0].latitude * 2 - Points()[1].latitude,
                 Points()[0].longitude * 2 - Points()[1].longitude, true};
  refused(PointsInALineMessage("scan"));
  // Points round the North Pole: refused for the pole, not for whatever an affine fit makes of them.
  const auto kept = Points();
  const double ring[4][3] = {{40, 40, 0}, {200, 40, 90}, {200, 260, 180}, {40, 260, -90}};
  for (size_t k = 0; k < 4; ++k)
    Points()[k] = {int32_t(ring[k][0]), int32_t(ring[k][1]), 85, ring[k][2], true};
  NorthUpExtent round;
  round.poleInside = 1;
  RecordingMessageSink pole;
  PlaceableOnLatLon("Map \"scan\"", round, pole);
  refused(pole.messages.at(0).text);
  Points() = kept;
  // A point Calibrate refuses is refused here too.
  Points()[2] = {40, 260, 48.4, 11.6, true};
  Points()[2].longitudeSixtyTyped = true;
  const std::string problem = catalogue::ActivePointsProblem(catalogue, 0);
  EXPECT_FALSE(problem.empty());
  refused(problem);
  // The warp makes the same check first: the map is as it was and nothing is written.
  const catalogue::MapEntry entry = Entry();
  const auto points = Points();
  messages.messages.clear();
  EXPECT_FALSE(WarpMapNorthUp(catalogue, 0, host, messages));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, problem);
  EXPECT_EQ(Entry().originLon, entry.originLon);
  EXPECT_EQ(Points()[0].pixelX, points[0].pixelX);
  EXPECT_FALSE(std::filesystem::exists(dir.File("scan-north-up.tif")));
}

TEST_P(WarpRefusal, AnExistingPictureIsReplacedOnlyWhenTheChooserSaysSo) {
  const std::string target = dir.File("scan-north-up.tif");
  karovel::testing::WriteTextFile(target, "old");
  std::vector<std::string> asked;
  EXPECT_FALSE(WarpMapNorthUp(catalogue, 0, host, messages, {.chooseTarget = [&](const std::string& path) {
                                asked.push_back(path);
                                return std::string();
                              }}));
  EXPECT_EQ(asked, std::vector<std::string>{target});
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(karovel::testing::ReadTextFile(target), "old");
  EXPECT_EQ(catalogue.grid2.Cell(1, catalogue::ColFname), picture);

  const std::string other = dir.File("other.tif");
  ASSERT_TRUE(WarpMapNorthUp(catalogue, 0, host, messages,
                             {.chooseTarget = [&](const std::string&) { return other; }}));
  EXPECT_EQ(karovel::testing::ReadTextFile(target), "old");
  EXPECT_EQ(catalogue.grid2.Cell(1, catalogue::ColFname), other);
  EXPECT_TRUE(image::LoadWorkingImage(host, other));

  // A target chosen beforehand is written without a question, whether or not it exists.
  catalogue.grid2.SetCell(1, catalogue::ColFname, picture);
  WarpSettings settings;
  settings.target = other;
  asked.clear();
  const auto ask = [&](const std::string& path) {
    asked.push_back(path);
    return std::string();
  };
  EXPECT_TRUE(CanWarpMap(catalogue, 0, messages, settings));
  ASSERT_TRUE(WarpMapNorthUp(catalogue, 0, host, messages, {.settings = settings, .chooseTarget = ask}));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(catalogue.grid2.Cell(1, catalogue::ColFname), other);
  EXPECT_EQ(karovel::testing::ReadTextFile(target), "old");
}

TEST_P(WarpRefusal, AWriterStoppedBeforeTheRenameLeavesNoFile) {
  const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  beforeAtomicRename = [](const std::string&) { throw PlatformError("Stream write error"); };
  EXPECT_THROW(WarpMapNorthUp(catalogue, 0, host, messages), PlatformError);
  beforeAtomicRename = nullptr;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
  EXPECT_EQ(catalogue.grid2.Cell(1, catalogue::ColFname), picture);
  EXPECT_FALSE(Entry().calibrated);
}

// A scan whose picture is too large once warped: refused from its recorded size, never decoded.
struct LayerLimitCase {
  const char* name;
  int side;
  std::string message;
};

class WarpPastOneLayer : public ::testing::TestWithParam<LayerLimitCase> {};

TEST_P(WarpPastOneLayer, IsRefusedBeforeItsPictureIsDecoded) {
  TempDir dir;
  const int side = GetParam().side;
  const std::string path = dir.File("sheet.tif");
  WriteSparseGeoTiff(path, side, side, {10, 1e-5, 0, 50, 0, -1e-5}, "EPSG:4326");
  catalogue::MapCatalogue catalogue;
  catalogue.imageSize = PictureSize;  // as karovel-rmp: the size from the header
  image::ImageHost host;
  RecordingMessageSink messages;
  ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, path, "sheet", ""));
  const Placement place = AffinePlacement(Rotated3Degrees());
  const int corners[4][2] = {{0, 0}, {side, 0}, {0, side}, {side, side}};
  for (int k = 0; k < 4; ++k) {
    catalogue::ReferencePoint& p = catalogue.points[0][size_t(k)];
    p = {corners[k][0], corners[k][1], 0, 0, true};
    place(p.pixelX, p.pixelY, p.longitude, p.latitude);
  }
  const auto points = catalogue.points[0];

  EXPECT_FALSE(WarpMapNorthUp(catalogue, 0, host, messages));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, GetParam().message);
  EXPECT_EQ(messages.messages[0].caption, "Error");
  EXPECT_FALSE(host.workingBitmap);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_EQ(catalogue.ImagePath(0), path);
  EXPECT_EQ(catalogue.entries[0].imageWidth, side);
  EXPECT_FALSE(catalogue.MarkedCalibrated(0));
  EXPECT_EQ(catalogue.points[0][3].pixelX, points[3].pixelX);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WarpPastOneLayer,
    ::testing::Values(
        LayerLimitCase{"Tiles", 21000,
                       "Map \"sheet\" needs 7569 tiles, but one layer holds at most 7099 tiles"},
        LayerLimitCase{"Bytes", 28000,
                       "Map \"sheet\": the north-up picture would be 29428 x 29428 pixels, more than 2 GB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WarpRefusal, APictureDamagedPartWayLeavesNoFileAndSaysWhy) {
  const std::string data = karovel::testing::ReadTextFile(picture);
  karovel::testing::WriteTextFile(picture, data.substr(0, data.size() / 2));
  host.messages = &messages;  // the loader says what is wrong with the picture
  const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  EXPECT_FALSE(WarpMapNorthUp(catalogue, 0, host, messages));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].text.find(FileNamePart(picture)), std::string::npos)
      << messages.messages[0].text;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
  EXPECT_EQ(catalogue.grid2.Cell(1, catalogue::ColFname), picture);
}

using WarpDecodedPicture = WarpMap;

// The window's picture, already decoded, is warped from memory; the file's is read by rows: the same map.
TEST_P(WarpDecodedPicture, GivesTheMapAndPixelsOfTheStreamedWarp) {
  catalogue::MapCatalogue decoded = catalogue;
  ASSERT_TRUE(WarpMapNorthUp(catalogue, 0, host, messages));
  ASSERT_TRUE(image::LoadWorkingImage(host, picture));
  const std::string other = dir.File("decoded.tif");
  ASSERT_TRUE(
      WarpMapNorthUp(decoded, 0, host, messages,
                     {.chooseTarget = [&](const std::string&) { return other; }, .pictureLoaded = true}));
  EXPECT_TRUE(messages.messages.empty());
  const catalogue::MapEntry& a = Entry();
  const catalogue::MapEntry& b = decoded.entries[0];
  EXPECT_EQ(std::tie(a.originLon, a.originLat, a.lonPerPixel, a.latPerPixel, a.imageWidth, a.imageHeight),
            std::tie(b.originLon, b.originLat, b.lonPerPixel, b.latPerPixel, b.imageWidth, b.imageHeight));
  for (size_t k = 0; k < 4; ++k)
    EXPECT_EQ(std::tie(Points()[k].pixelX, Points()[k].pixelY),
              std::tie(decoded.points[0][k].pixelX, decoded.points[0][k].pixelY));
  // A map without a border gets the source picture's frame: the warp's wedges lie outside its face, which
  // reaches each side of the warped picture.
  EXPECT_EQ(a.border, b.border);
  ASSERT_FALSE(a.border.empty());
  const auto [left, right] = std::minmax_element(a.border.begin(), a.border.end(),
                                                 [](const auto& p, const auto& q) { return p.x < q.x; });
  const auto [top, bottom] = std::minmax_element(a.border.begin(), a.border.end(),
                                                 [](const auto& p, const auto& q) { return p.y < q.y; });
  EXPECT_NEAR(left->x, 0, 1);
  EXPECT_NEAR(right->x, a.imageWidth, 1);
  EXPECT_NEAR(top->y, 0, 1);
  EXPECT_NEAR(bottom->y, a.imageHeight, 1);
  ASSERT_TRUE(image::LoadWorkingImage(host, dir.File("scan-north-up.tif")));
  const image::WorkingBitmap streamed = std::move(*host.workingBitmap);
  ASSERT_TRUE(image::LoadWorkingImage(host, other));
  ASSERT_EQ(host.workingBitmap->RowBytes() * size_t(host.workingBitmap->height),
            streamed.RowBytes() * size_t(streamed.height));
  EXPECT_TRUE(std::equal(streamed.Row(0), streamed.Row(0) + streamed.RowBytes() * size_t(streamed.height),
                         host.workingBitmap->Row(0)));
}

INSTANTIATE_TEST_SUITE_P(Rotated, WarpDecodedPicture,
                         ::testing::Values(SourceCase{"Rotated", Rotated3Degrees(), "EPSG:4326"}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Rotated, WarpRefusal,
                         ::testing::Values(SourceCase{"Rotated", Rotated3Degrees(), "EPSG:4326"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hand-calibrated map across longitude 180, its points typed within -180 to 180: the window's warp
// refuses it and writes nothing; split, it becomes a map on each side of the line, each with a picture
// of its own that shows the marks of its side where its calibration puts them.
struct Across180Case {
  const char* name;
  std::array<double, 6> gt;
  std::string srs;
  double metresPerPixel;
};

class WarpAcross180 : public ::testing::TestWithParam<Across180Case> {};

TEST_P(WarpAcross180, BecomesAMapOnEachSideOnlyWhenSplit) {
  const Across180Case& c = GetParam();
  const bool lonLat = c.srs == "EPSG:4326";
  const Placement place = lonLat ? AffinePlacement(c.gt) : ProjectedPlacement(c.gt, c.srs);
  const int pixels[4][2] = {{40, 40}, {40, 160}, {360, 40}, {360, 160}};  // two each side of the line
  std::vector<Mark> marks;
  for (const auto& p : pixels) {
    marks.push_back({0, 0, MarkColours[marks.size()]});
    // Drawn around the centre of the pixel its point is placed on.
    place(p[0] + 0.5, p[1] + 0.5, marks.back().lon, marks.back().lat);
  }
  TempDir dir;
  const std::string picture = dir.File("sheet.png");
  WriteFile(picture, karovel::testing::EncodePng(RenderMap(400, 200, place, marks, 3 * c.metresPerPixel)));
  catalogue::MapCatalogue catalogue;
  image::ImageHost host;
  RecordingMessageSink messages;
  ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, picture, "sheet", ""));
  for (size_t k = 0; k < 4; ++k)
    catalogue.points[0][k] = {pixels[k][0], pixels[k][1], marks[k].lat,
                              marks[k].lon - (marks[k].lon > 180 ? 360 : 0), true};
  WarpSettings settings;
  settings.crs = lonLat ? "" : c.srs;
  EXPECT_FALSE(WarpMapNorthUp(catalogue, 0, host, messages, {.settings = settings}));
  EXPECT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  messages.messages.clear();
  settings.splitAt180 = true;
  ASSERT_TRUE(WarpMapNorthUp(catalogue, 0, host, messages, {.settings = settings}))
      << messages.messages.at(0).text;
  EXPECT_TRUE(messages.messages.empty());
  ASSERT_EQ(catalogue.mapCount, 2);
  EXPECT_NE(catalogue.Name(0), catalogue.Name(1));
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(catalogue.Name(int(k)));
    image::ImageHost half;
    ASSERT_TRUE(image::LoadWorkingImage(half, catalogue.ImagePath(int(k))));
    ExpectMarksWhereCalibrated(catalogue.entries[k], *half.workingBitmap,
                               {marks.begin() + 2 * long(k), marks.begin() + 2 * long(k) + 2});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Maps, WarpAcross180,
    ::testing::Values(Across180Case{"Utm60South", {800000, 100, 0, 8100000, 0, -100}, "EPSG:32760", 100},
                      Across180Case{
                          "TurnedLonLat",
                          {179.98, 1e-4 * 0.9986, 1e-4 * 0.0523, -17, 1e-4 * 0.0523, -1e-4 * 0.9986},
                          "EPSG:4326",
                          10.6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace karovel::georef
