#include "georef/import_georeferenced.h"

#include <cpl_conv.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <optional>
#include <set>

#include "catalogue/calibration.h"
#include "georef/gdal_support.h"
#include "georef/map_limits.h"
#include "georef/valid_border.h"
#include "rmp/map_face.h"
#include "tests/georef/georef_fixture.h"
#include "tests/support/ozi_map_text.h"
#include "tests/support/temp_dir.h"

namespace karovel::georef {
namespace {

using namespace karovel::georef::testing;
using karovel::testing::TempDir;
using karovel::testing::WriteFile;
using karovel::testing::WriteTextFile;

constexpr int Width = 300, Height = 200;
// How near a warped map's marks must come to their coordinates in the built tiles.
constexpr double PlacementGoalPixels = 0.3;
// OziExplorer maps on other datums: within half a pixel (their datum shift moves the marks' discs off the
// pixel centres, so the found centres are coarser).
constexpr double OtherDatumGoalPixels = 0.5;
const std::array<double, 6> LonLat = {10.0, 1e-4, 0, 50.0, 0, -6.5e-5};
const std::array<double, 6> Utm = {680000, 5, 0, 5375000, 0, -5};
const std::array<double, 6> Mercator = {1224000, 8, 0, 6274000, 0, -8};
const std::array<double, 6> RotatedLonLat = {10.0, 1e-4 * 0.9986,   1e-4 * 0.0523,
                                             50.0, 6.5e-5 * 0.0523, -6.5e-5 * 0.9986};

const std::array<double, 6> PulkovoLonLat = {30.0, 1e-4, 0, 50.0, 0, -6.5e-5};
const std::array<double, 6> BritishGrid = {400000, 5, 0, 300000, 0, -5};

enum class Form {
  GeoTiff,
  GeoTiffGcps,
  JpegWorldFile,
  JpegWorldFilePrj,
  PngWorldFilePrj,
  OziMapUtm,
  OziPulkovoPointsOnly,
  OziEuropean1950Utm,
  OziBritishTransverseMercatorPointsOnly
};

// The OziExplorer files in other datums: their system as the file names it.
karovel::testing::OziSystem OziSystemOf(Form form) {
  karovel::testing::OziSystem system;
  switch (form) {
    case Form::OziPulkovoPointsOnly:
      system.datum = "Pulkovo 1942 (1)";
      system.cornerLines = false;
      break;
    case Form::OziEuropean1950Utm:
      system = {"European 1950", "Transverse Mercator",
                " 0.000000000, 9.000000000, 0.999600000, 500000.00, 0.00,,,,,", true, true};
      break;
    default:
      system = {"Ord Srvy Grt Britn", "Transverse Mercator",
                " 49.000000000, -2.000000000, 0.999601272, 400000.00, -100000.00,,,,,", true, false};
      break;
  }
  return system;
}

struct FileCase {
  const char* name;
  Form form;
  std::array<double, 6> gt;
  std::string srs;
  bool asItIs;  // used without warping
};

struct ImportFixture : ::testing::Test {
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Import(const std::string& path, const ChooseTargetFn& choose = nullptr) {
    return ImportGeoreferencedImage(catalogue, host, messages, path, {.chooseTarget = choose});
  }
  // A refused file: exactly this message (or one starting so), nothing added, no file written.
  void ExpectRefused(const std::string& path, const std::string& message, bool prefix = false) {
    const std::vector<std::string> files = Files();
    const int count = catalogue.mapCount;
    EXPECT_FALSE(Import(path));
    ASSERT_EQ(messages.messages.size(), 1u);
    if (prefix)
      EXPECT_EQ(messages.messages[0].text.substr(0, message.size()), message) << messages.messages[0].text;
    else
      EXPECT_EQ(messages.messages[0].text, message);
    EXPECT_EQ(messages.messages[0].caption, "Error");
    EXPECT_EQ(catalogue.mapCount, count);
    EXPECT_EQ(Files(), files);
    // The window's check before its job refuses the file with the same message (the catalogue is its own).
    if (message != catalogue::CatalogueFullMessage) {
      RecordingMessageSink checked;
      EXPECT_FALSE(PlanGeoreferencedImport(path, checked));
      ASSERT_EQ(checked.messages.size(), 1u);
      EXPECT_EQ(checked.messages[0].text, messages.messages[0].text);
    }
    messages.messages.clear();
  }
  TempDir dir;
  catalogue::MapCatalogue catalogue;
  image::ImageHost host;
  RecordingMessageSink messages;
};

struct ImportFile : ImportFixture, ::testing::WithParamInterface<FileCase> {
  // The coordinate system GDAL reads in the .map file (with the datum shift it chooses), from the file
  // beside a blank picture of the right size.
  std::string OziSrs(const karovel::testing::OziSystem& system, const std::array<double, 6>& gt) {
    const std::array<double, 2> none{};
    WriteFile(dir.File("scan.png"),
              karovel::testing::EncodePng(karovel::testing::PatternImage(Width, Height)));
    WriteTextFile(dir.File("scan.map"), karovel::testing::OziMapText("scan.png", Width, Height, system, gt,
                                                                     {none, none, none, none}));
    InitGdal();
    const Dataset dataset(GDALOpen(dir.File("scan.map").c_str(), GA_ReadOnly));
    EXPECT_TRUE(dataset);
    OGRSpatialReferenceH srs = dataset ? GDALGetSpatialRef(dataset.get()) : nullptr;
    char* wkt = nullptr;
    if (srs) OSRExportToWkt(srs, &wkt);
    const std::string text = wkt ? wkt : "";
    CPLFree(wkt);
    return text;
  }

  void SetUp() override {
    const FileCase& c = GetParam();
    const bool otherDatum = c.form >= Form::OziPulkovoPointsOnly;
    const std::string srs = otherDatum ? OziSrs(OziSystemOf(c.form), c.gt) : c.srs;
    const Placement place = srs == "EPSG:4326" ? AffinePlacement(c.gt) : ProjectedPlacement(c.gt, srs);
    const int pixels[4][2] = {{30, 30}, {270, 30}, {30, 170}, {270, 170}};
    const std::array<uint8_t, 3> colours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 160, 0}, {255, 0, 255}};
    for (int k = 0; k < 4; ++k) {
      Mark m{0, 0, colours[k]};
      place(pixels[k][0], pixels[k][1], m.lon, m.lat);
      marks.push_back(m);
    }
    const RgbImage image = RenderMap(Width, Height, place, marks, 20);
    for (const auto& [x, y] : {std::pair{0.0, 0.0},
                               {double(Width), 0.0},
                               {0.0, double(Height)},
                               {double(Width), double(Height)}}) {
      std::array<double, 2> corner;
      place(x, y, corner[0], corner[1]);
      corners.push_back(corner);
    }
    switch (c.form) {
      case Form::GeoTiff:
        path = dir.File("scan.tif");
        WriteWithGdal(path, "GTiff", image, c.gt.data(), c.srs);
        break;
      case Form::GeoTiffGcps:
        path = dir.File("scan.tif");
        WriteGeoTiffWithGcps(path, image, c.gt, c.srs);
        break;
      case Form::JpegWorldFile:
      case Form::JpegWorldFilePrj:
        path = dir.File("scan.jpg");
        WriteFile(path, karovel::testing::EncodeJpeg(image, 95));
        WriteTextFile(dir.File("scan.jgw"), WorldFileText(c.gt));
        if (c.form == Form::JpegWorldFilePrj) WriteTextFile(dir.File("scan.prj"), PrjText(c.srs));
        break;
      case Form::PngWorldFilePrj:
        path = dir.File("scan.png");
        WriteFile(path, karovel::testing::EncodePng(image));
        WriteTextFile(dir.File("scan.pgw"), WorldFileText(c.gt));
        WriteTextFile(dir.File("scan.prj"), PrjText(c.srs));
        break;
      case Form::OziMapUtm:  // GDAL reads the .map beside its picture
        path = dir.File("scan.map");
        WriteFile(dir.File("scan.png"), karovel::testing::EncodePng(image));
        WriteTextFile(path,
                      karovel::testing::UtmOziMapText("scan.png", Width, Height, c.gt,
                                                      {corners[0], corners[1], corners[3], corners[2]}));
        break;
      case Form::OziPulkovoPointsOnly:
      case Form::OziEuropean1950Utm:
      case Form::OziBritishTransverseMercatorPointsOnly:
        path = dir.File("scan.map");
        WriteFile(dir.File("scan.png"), karovel::testing::EncodePng(image));
        WriteTextFile(path, karovel::testing::OziMapText("scan.png", Width, Height, OziSystemOf(c.form), c.gt,
                                                         {corners[0], corners[1], corners[3], corners[2]}));
        break;
    }
  }
  std::string path;
  std::vector<Mark> marks;
  std::vector<std::array<double, 2>> corners;  // lon, lat of the source's four corners
};

TEST_P(ImportFile, BecomesACalibratedMapWithItsCornersAsPoints) {
  const FileCase& c = GetParam();
  EXPECT_EQ(PlanGeoreferencedImport(path, messages), c.asItIs ? std::string() : NorthUpPath(path));
  ASSERT_TRUE(Import(path)) << (messages.messages.empty() ? "" : messages.messages[0].text);
  EXPECT_TRUE(messages.messages.empty());
  ASSERT_EQ(catalogue.mapCount, 1);
  EXPECT_EQ(catalogue.grid1.Cell(1, catalogue::ColName), "scan");
  EXPECT_EQ(catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  EXPECT_EQ(catalogue.grid2.Cell(1, catalogue::ColMname), " ");
  const catalogue::MapEntry entry = catalogue.entries[0];
  EXPECT_TRUE(entry.calibrated);
  if (c.asItIs) {
    EXPECT_EQ(catalogue.grid2.Cell(1, catalogue::ColFname), path);
    EXPECT_NEAR(entry.originLon, c.gt[0], 1e-11);
    EXPECT_NEAR(entry.originLat, c.gt[3], 1e-11);
    EXPECT_NEAR(entry.lonPerPixel, c.gt[1], 1e-14);
    EXPECT_NEAR(entry.latPerPixel, c.gt[5], 1e-14);
    if (c.form == Form::GeoTiff) {
      EXPECT_EQ(entry.originLon, c.gt[0]);  // exactly the geotransform
      EXPECT_EQ(entry.latPerPixel, c.gt[5]);
    }
    EXPECT_EQ(entry.imageWidth, Width);
  } else {
    EXPECT_EQ(catalogue.grid2.Cell(1, catalogue::ColFname), NorthUpPath(path));
    double minLon = 1e9, maxLon = -1e9, minLat = 1e9, maxLat = -1e9;
    for (const auto& corner : corners) {
      minLon = std::fmin(minLon, corner[0]), maxLon = std::fmax(maxLon, corner[0]);
      minLat = std::fmin(minLat, corner[1]), maxLat = std::fmax(maxLat, corner[1]);
    }
    // The grid covers the source's outline: each edge within a pixel outside its outermost corner.
    const double lonStep = entry.lonPerPixel, latStep = -entry.latPerPixel;
    EXPECT_NEAR(entry.originLon, minLon - 0.5 * lonStep, 0.5 * lonStep);
    EXPECT_NEAR(entry.originLat, maxLat + 0.5 * latStep, 0.5 * latStep);
    EXPECT_NEAR(entry.originLon + entry.imageWidth * lonStep, maxLon + 0.5 * lonStep, 0.5 * lonStep);
    EXPECT_NEAR(entry.originLat - entry.imageHeight * latStep, minLat - 0.5 * latStep, 0.5 * latStep);
    // Built into tiles, each mark lies where a receiver shows its coordinates, well within a pixel: the
    // picture's origin is on the tile grid, so the build does not move it.
    const TileMosaic mosaic = MosaicOfTiles(entry, *host.workingBitmap, dir.path());
    for (const Mark& m : marks) {
      double x = 0, y = 0, fx = 0, fy = 0;
      mosaic.Position(m.lon, m.lat, x, y);
      ASSERT_TRUE(FindMark(mosaic.picture, m, x, y, 8, fx, fy));
      const double goal = c.srs.empty() ? OtherDatumGoalPixels : PlacementGoalPixels;
      EXPECT_NEAR(fx, x, goal);
      EXPECT_NEAR(fy, y, goal);
    }
  }
  // The picture shows each mark where the calibration puts its coordinates.
  ASSERT_TRUE(host.workingBitmap);
  ExpectMarksWhereCalibrated(entry, *host.workingBitmap, marks);
  // Four corner points; Calibrate gives the same calibration again.
  const auto& points = catalogue.points[0];
  EXPECT_EQ(points[3].pixelX, entry.imageWidth - 1);
  EXPECT_EQ(points[3].pixelY, entry.imageHeight - 1);
  EXPECT_FALSE(points[4].active);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(points[size_t(k)].active);
  catalogue::Calibrate(catalogue, 0, messages);
  EXPECT_NEAR(catalogue.entries[0].originLon, entry.originLon, 1e-12);
  EXPECT_NEAR(catalogue.entries[0].latPerPixel / entry.latPerPixel, 1, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportFile,
    ::testing::Values(FileCase{"GeoTiffLonLat", Form::GeoTiff, LonLat, "EPSG:4326", true},
                      FileCase{"JpegWorldFile", Form::JpegWorldFile, LonLat, "EPSG:4326", true},
                      FileCase{"JpegWorldFilePrj", Form::JpegWorldFilePrj, LonLat, "EPSG:4326", true},
                      FileCase{"PngWorldFilePrjUtm", Form::PngWorldFilePrj, Utm, "EPSG:32632", false},
                      FileCase{"GeoTiffUtm32N", Form::GeoTiff, Utm, "EPSG:32632", false},
                      FileCase{"GeoTiffWebMercator", Form::GeoTiff, Mercator, "EPSG:3857", false},
                      FileCase{"GeoTiffRotated", Form::GeoTiff, RotatedLonLat, "EPSG:4326", false},
                      FileCase{"GeoTiffGcpsUtm32N", Form::GeoTiffGcps, Utm, "EPSG:32632", false},
                      FileCase{"OziMapUtm32N", Form::OziMapUtm, Utm, "EPSG:32632", false},
                      FileCase{"OziPulkovo1942PointsOnly", Form::OziPulkovoPointsOnly, PulkovoLonLat, "",
                               false},
                      FileCase{"OziEuropean1950Utm32", Form::OziEuropean1950Utm, Utm, "", false},
                      FileCase{"OziOsgb36TransverseMercatorPointsOnly",
                               Form::OziBritishTransverseMercatorPointsOnly, BritishGrid, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Rasters that are not 8-bit RGB: grey levels g of a rendered map held as samples g * scale + offset,
// in bands laid out as `layout` says; the left HoleWidth columns transparent or no-data where the case
// has a hole.
enum class Layout { Grey, GreyAlpha, SixFirst, SixLast };
constexpr int HoleWidth = 50;
constexpr uint8_t MarkGrey = 60;

struct RasterCase {
  const char* name;
  Layout layout;
  GDALDataType type;
  double scale, offset;
  std::optional<double> noData;  // on every band, and the hole's value
  std::array<double, 6> gt;
  std::string srs;
  std::optional<std::array<int, 3>> bands;
};

struct ImportRasterKind : ImportFixture, ::testing::WithParamInterface<RasterCase> {
  bool Hole() const { return GetParam().layout == Layout::GreyAlpha || GetParam().noData; }
  void SetUp() override {
    const RasterCase& c = GetParam();
    place = c.srs == "EPSG:4326" ? AffinePlacement(c.gt) : ProjectedPlacement(c.gt, c.srs);
    const int pixels[4][2] = {{80, 30}, {270, 30}, {80, 170}, {270, 170}};
    for (const auto& p : pixels) {
      Mark m{0, 0, {MarkGrey, MarkGrey, MarkGrey}};
      place(p[0], p[1], m.lon, m.lat);
      marks.push_back(m);
    }
    const RgbImage image = RenderMap(Width, Height, place, marks, 20);
    const size_t n = size_t(Width) * Height;
    std::vector<double> grey(n), zero(n, 0), alpha(n, 255);
    for (size_t i = 0; i < n; ++i) grey[i] = image.pixels[i * 3] * c.scale + c.offset;
    // The darkest level once, so that the range scaled to 8 bits is the full 0..255.
    grey[n - 1] = c.offset;
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < HoleWidth && Hole(); ++x) {
        alpha[size_t(y) * Width + size_t(x)] = 0;
        if (c.noData) grey[size_t(y) * Width + size_t(x)] = *c.noData;
      }
    }
    std::vector<std::vector<double>> bands;
    switch (c.layout) {
      case Layout::Grey:
        bands = {grey};
        break;
      case Layout::GreyAlpha:
        bands = {grey, alpha};
        break;
      case Layout::SixFirst:
        bands = {grey, grey, grey, zero, zero, zero};
        break;
      case Layout::SixLast:
        bands = {zero, zero, zero, grey, grey, grey};
        break;
    }
    path = dir.File("scan.tif");
    const double noData = c.noData.value_or(0);
    WriteBandsGeoTiff(path, Width, Height, bands, c.type, c.gt, c.srs, c.noData ? &noData : nullptr,
                      c.layout == Layout::GreyAlpha);
  }
  Placement place;
  std::string path;
  std::vector<Mark> marks;
};

TEST_P(ImportRasterKind, BecomesAnRgbMapWithItsMarksInPlaceAndItsHoleBlack) {
  const RasterCase& c = GetParam();
  WarpSettings settings;
  settings.bands = c.bands;
  ASSERT_TRUE(ImportGeoreferencedImage(catalogue, host, messages, path, {.settings = settings}))
      << (messages.messages.empty() ? "" : messages.messages[0].text);
  // Wider samples are scaled with a warning naming the file.
  if (c.type == GDT_Byte) {
    EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  } else {
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, "Warning");
    EXPECT_EQ(messages.messages[0].text.rfind("scan.tif: ", 0), 0u) << messages.messages[0].text;
  }
  EXPECT_EQ(catalogue.grid2.Cell(1, catalogue::ColFname), NorthUpPath(path));
  const catalogue::MapEntry entry = catalogue.entries[0];
  ASSERT_TRUE(host.workingBitmap);
  const image::WorkingBitmap& picture = *host.workingBitmap;
  ExpectMarksWhereCalibrated(entry, picture, marks);
  // Inside the hole, and left of the source's frame where the warped picture reaches there, the picture
  // is the black of areas outside a picture and lies outside the map's face (its border); beside the
  // hole, the map's white inside.
  for (const double sourceX : {HoleWidth / 2.0, HoleWidth + 10.0, -3.0}) {
    double lon = 0, lat = 0;
    place(sourceX, Height / 2.0, lon, lat);
    const int x = int(std::floor((lon - entry.originLon) / entry.lonPerPixel));
    const int y = int(std::floor((lat - entry.originLat) / entry.latPerPixel));
    const bool outside = sourceX < 0 || (Hole() && sourceX < HoleWidth);
    if (x < 0 || x >= picture.width || y < 0 || y >= picture.height) {
      EXPECT_LT(sourceX, 0);
      continue;
    }
    const uint8_t* p = picture.Row(y) + size_t(x) * 3;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], outside ? 0 : 255, 2) << "source x " << sourceX;
    std::vector<rmp::Span> spans;
    rmp::FaceSpans(entry.border, y, picture.width, spans);
    const bool inFace =
        std::any_of(spans.begin(), spans.end(), [x](auto s) { return s.first <= x && x < s.last; });
    EXPECT_EQ(inFace, !outside) << "source x " << sourceX;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImportRasterKind,
                         ::testing::Values(RasterCase{"GreyUtm", Layout::Grey, GDT_Byte, 1, 0, std::nullopt,
                                                      Utm, "EPSG:32632", std::nullopt},
                                           RasterCase{"GreyRotated", Layout::Grey, GDT_Byte, 1, 0,
                                                      std::nullopt, RotatedLonLat, "EPSG:4326", std::nullopt},
                                           RasterCase{"GreyAlphaMercator", Layout::GreyAlpha, GDT_Byte, 1, 0,
                                                      std::nullopt, Mercator, "EPSG:3857", std::nullopt},
                                           RasterCase{"UInt16NoDataUtm", Layout::Grey, GDT_UInt16, 256, 0,
                                                      65535.0, Utm, "EPSG:32632", std::nullopt},
                                           RasterCase{"Int16LonLat", Layout::Grey, GDT_Int16, 256, -32768,
                                                      std::nullopt, LonLat, "EPSG:4326", std::nullopt},
                                           RasterCase{"Float32NoDataUtm", Layout::Grey, GDT_Float32, 3.5,
                                                      -400, -9999.0, Utm, "EPSG:32632", std::nullopt},
                                           RasterCase{"SixBandsUtm", Layout::SixFirst, GDT_Byte, 1, 0,
                                                      std::nullopt, Utm, "EPSG:32632", std::nullopt},
                                           RasterCase{"SixBandsChosenUtm", Layout::SixLast, GDT_Byte, 1, 0,
                                                      std::nullopt, Utm, "EPSG:32632", std::array{4, 5, 6}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportFixture, BandsItDoesNotHaveAreRefused) {
  const size_t n = 64 * 48;
  WriteBandsGeoTiff(dir.File("six.tif"), 64, 48,
                    std::vector<std::vector<double>>(6, std::vector<double>(n, 9)), GDT_Byte, Utm,
                    "EPSG:32632", nullptr, false);
  WarpSettings settings;
  settings.bands = std::array{1, 2, 7};
  EXPECT_FALSE(
      ImportGeoreferencedImage(catalogue, host, messages, dir.File("six.tif"), {.settings = settings}));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text.rfind("six.tif has no band 7", 0), 0u) << messages.messages[0].text;
  EXPECT_EQ(catalogue.mapCount, 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"six.tif"});
}

// The pictures whose colours leave bands over (the window asks which to take); an alpha band is colour.
TEST_F(ImportFixture, MultibandPicturesHaveBandsBeyondTheirColour) {
  const struct {
    int bands;
    bool alpha;
    int multiband;
  } cases[] = {{1, false, 0}, {3, false, 0}, {4, true, 0}, {4, false, 4}, {5, true, 5}, {6, false, 6}};
  for (const auto& c : cases) {
    const std::string path = dir.File(std::to_string(c.bands) + (c.alpha ? "a.tif" : ".tif"));
    WriteBandsGeoTiff(path, 8, 8,
                      std::vector<std::vector<double>>(size_t(c.bands), std::vector<double>(64, 9)), GDT_Byte,
                      Utm, "EPSG:32632", nullptr, c.alpha);
    EXPECT_EQ(MultibandCount(path), c.multiband) << path;
  }
  EXPECT_EQ(MultibandCount(dir.File("missing.tif")), 0);
}

TEST_F(ImportFixture, FilesThatCannotBecomeAMapAreRefusedByName) {
  const RgbImage image = karovel::testing::PatternImage(64, 48);
  WriteWithGdal(dir.File("plain.tif"), "GTiff", image, nullptr, "");
  ExpectRefused(dir.File("plain.tif"),
                "plain.tif has no georeferencing; use Import Image(s) and reference points");
  WriteFile(dir.File("photo.png"), karovel::testing::EncodePng(image));
  ExpectRefused(dir.File("photo.png"), NoGeoreferencingMessage("photo.png"));

  WriteFile(dir.File("grid.jpg"), karovel::testing::EncodeJpeg(image));
  WriteTextFile(dir.File("grid.jgw"), WorldFileText(Utm));
  ExpectRefused(
      dir.File("grid.jpg"),
      "grid.jpg: its georeferencing names no coordinate system (no .prj beside its world file) and its "
      "numbers are not degrees of longitude and latitude");

  WriteWithGdal(dir.File("local.tif"), "GTiff", image, Utm.data(),
                "LOCAL_CS[\"site grid\",UNIT[\"metre\",1]]");
  ExpectRefused(dir.File("local.tif"), UnsupportedSystemMessage("local.tif", "site grid"));

  // A projection GDAL's OziExplorer reader does not know (the British National Grid of GDAL 3.6) comes
  // as a local grid; a later GDAL that knows it places it.
  karovel::testing::OziSystem britishGrid{"Ord Srvy Grt Britn", "(BNG) British National Grid", ",,,,,,,,,",
                                          true, false};
  WriteFile(dir.File("bng.png"), karovel::testing::EncodePng(image));
  WriteTextFile(dir.File("bng.map"),
                karovel::testing::OziMapText("bng.png", 64, 48, britishGrid, BritishGrid, {}));
  const Dataset bng(GDALOpen(dir.File("bng.map").c_str(), GA_ReadOnly));
  ASSERT_TRUE(bng);
  const OGRSpatialReference* read = OGRSpatialReference::FromHandle(GDALGetSpatialRef(bng.get()));
  if (read && read->IsLocal())
    ExpectRefused(dir.File("bng.map"), UnsupportedSystemMessage("bng.map", read->GetName()));

  WriteTextFile(dir.File("notes.txt"), "not a picture\n");
  ExpectRefused(dir.File("notes.txt"), "notes.txt cannot be read as a picture: ", true);
}

TEST_F(ImportFixture, PicturesPastOneLayerAreRefusedBeforeAnyDecode) {
  WriteSparseGeoTiff(dir.File("large.tif"), 22000, 22000, {10, 1e-5, 0, 50, 0, -1e-5}, "EPSG:4326");
  // 87 x 86 tiles: the top edge at 50 N lies on a grid line, so no tile row above it.
  ExpectRefused(dir.File("large.tif"), "large.tif needs 7482 tiles, but one layer holds at most 7099 tiles");
  WriteSparseGeoTiff(dir.File("huge.tif"), 30000, 30000, {10, 1e-5, 0, 50, 0, -1e-5}, "EPSG:4326");
  ExpectRefused(dir.File("huge.tif"),
                "huge.tif: the north-up picture would be 30000 x 30000 pixels, more than 2 GB");
}

TEST_F(ImportFixture, AFullCatalogueTakesNoMore) {
  WriteWithGdal(dir.File("scan.tif"), "GTiff", karovel::testing::PatternImage(32, 32), LonLat.data(),
                "EPSG:4326");
  catalogue.mapCount = catalogue::MaxMaps;
  ExpectRefused(dir.File("scan.tif"), catalogue::CatalogueFullMessage);
}

TEST_F(ImportFixture, AnExistingWarpedPictureIsAskedFor) {
  WriteWithGdal(dir.File("sheet.tif"), "GTiff", karovel::testing::PatternImage(60, 40), Utm.data(),
                "EPSG:32632");
  WriteTextFile(dir.File("sheet-north-up.tif"), "old");
  std::vector<std::string> asked;
  EXPECT_FALSE(Import(dir.File("sheet.tif"), [&](const std::string& p) {
    asked.push_back(p);
    return std::string();
  }));
  EXPECT_EQ(asked, std::vector<std::string>{dir.File("sheet-north-up.tif")});
  EXPECT_EQ(catalogue.mapCount, 0);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(karovel::testing::ReadTextFile(dir.File("sheet-north-up.tif")), "old");
  EXPECT_TRUE(Import(dir.File("sheet.tif"), [](const std::string& p) { return p; }));
  EXPECT_EQ(catalogue.mapCount, 1);
  EXPECT_NE(karovel::testing::ReadTextFile(dir.File("sheet-north-up.tif")), "old");
}

// A .map file whose corner lines (MMPXY) lie inside its picture, on any datum or projection: the map's
// border is that face, carried through the warp, and no pixel inside it shows the collar around it.
struct OziFaceCase {
  const char* name;
  karovel::testing::OziSystem system;  // grid: Point lines in the system's grid, else in degrees
  std::array<double, 6> gt;
  int collar;  // pixels around the face; none: the corner lines lie on the picture's frame
};

TEST_F(ImportFixture, AnOziFaceBecomesTheBorderOfTheWarpedMap) {
  const karovel::testing::OziSystem utm = {"WGS 84", "Transverse Mercator",
                                           " 0.000000000, 9.000000000, 0.999600000, 500000.00, 0.00,,,,,",
                                           true, true};
  karovel::testing::OziSystem ed50 = utm;
  ed50.datum = "European 1950";
  const karovel::testing::OziSystem lambert = {
      "WGS 84", "Lambert Conformal Conic",
      " 46.500000000, 3.000000000, 1.000000000, 700000.00, 6600000.00, 44.0, 49.0,,,", true, true};
  karovel::testing::OziSystem pulkovo;
  pulkovo.datum = "Pulkovo 1942 (1)";
  const OziFaceCase cases[] = {
      {"Utm32OnWgs84", utm, Utm, 24},
      {"Utm32OnEuropean1950", ed50, Utm, 24},
      {"LambertConic", lambert, {700000, 5, 0, 6600000, 0, -5}, 24},
      {"LatLonOnPulkovo", pulkovo, PulkovoLonLat, 24},
      {"TurnedLatLonScan", karovel::testing::OziSystem{}, RotatedLonLat, 24},
      {"Utm32FaceOnTheFrame", utm, {300000, 500, 0, 5600000, 0, -500}, 0},
  };
  const std::array<double, 2> none{};
  for (const OziFaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int Collar = c.collar;
    TempDir here;
    // A white face in a red collar. The warp blends the frame's outermost pixels with the black beyond
    // it, so no pixel inside the border may show black either.
    RgbImage image{Width, Height, std::vector<uint8_t>(size_t(Width) * Height * 3, 255)};
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        if (x < Collar || y < Collar || x >= Width - Collar || y >= Height - Collar)
          image.At(x, y)[1] = image.At(x, y)[2] = 0;
    WriteFile(here.File("sheet.png"), karovel::testing::EncodePng(image));
    std::string text =
        karovel::testing::OziMapText("sheet.png", Width, Height, c.system, c.gt, {none, none, none, none});
    const int face[4][2] = {{Collar, Collar},
                            {Width - Collar, Collar},
                            {Width - Collar, Height - Collar},
                            {Collar, Height - Collar}};
    for (int k = 0; k < 4; ++k) {
      const size_t at = text.find("MMPXY," + std::to_string(k + 1) + ",");
      ASSERT_NE(at, std::string::npos);
      text.replace(at, text.find("\r\n", at) - at,
                   "MMPXY," + std::to_string(k + 1) + "," + std::to_string(face[k][0]) + "," +
                       std::to_string(face[k][1]));
    }
    WriteTextFile(here.File("sheet.map"), text);
    catalogue = catalogue::MapCatalogue();
    messages.messages.clear();
    ASSERT_TRUE(Import(here.File("sheet.map"))) << messages.messages.at(0).text;
    const catalogue::MapEntry& e = catalogue.entries[0];
    ASSERT_GE(e.border.size(), 4u);
    const image::WorkingBitmap& warped = *host.workingBitmap;
    // Every pixel whose centre lies inside the border is the face's own white, and the white ones lie
    // inside it but for a pixel's rim along its edges.
    int64_t inside = 0, white = 0;
    std::vector<rmp::Span> spans;
    for (int32_t y = 0; y < warped.height; ++y) {
      const uint8_t* row = warped.Row(y);
      for (int32_t x = 0; x < warped.width; ++x) white += row[x * 3 + 1] >= 250 && row[x * 3 + 2] >= 250;
      rmp::FaceSpans(e.border, y, warped.width, spans);
      for (const rmp::Span& s : spans)
        for (int32_t x = s.first; x < s.last; ++x, ++inside)
          ASSERT_TRUE(row[x * 3] >= 250 && row[x * 3 + 1] >= 250 && row[x * 3 + 2] >= 250) << x << "," << y;
    }
    double perimeter = 0;
    for (size_t i = 0; i < e.border.size(); ++i) {
      const catalogue::PixelPoint &p = e.border[i], &q = e.border[(i + 1) % e.border.size()];
      perimeter += std::hypot(q.x - p.x, q.y - p.y);
    }
    EXPECT_LE(double(white - inside), perimeter) << inside;
  }
}

}  // namespace
}  // namespace karovel::georef

namespace karovel::georef {
namespace {

using namespace karovel::georef::testing;
using karovel::testing::TempDir;

// Longitudes given as 0 to 360 are read as -180 to 180, whether the picture is used as it is or warped;
// the picture shows each mark where the calibration puts it.
TEST_F(ImportFixture, LongitudesPast180AreReadWestOfGreenwich) {
  for (const bool turned : {false, true}) {
    std::array<double, 6> gt = turned ? RotatedLonLat : LonLat;
    gt[0] = 264.9;
    std::vector<Mark> marks;
    for (const auto& [x, y] : {std::pair{40.0, 40.0}, {160.0, 90.0}}) {
      Mark m{0, 0, {255, 0, 0}};
      AffinePlacement(gt)(x, y, m.lon, m.lat);
      marks.push_back(m);
    }
    const std::string path = dir.File(turned ? "turned.tif" : "straight.tif");
    WriteWithGdal(path, "GTiff", RenderMap(200, 120, AffinePlacement(gt), marks, 20), gt.data(), "EPSG:4326");
    catalogue::ClearCatalogue(catalogue);
    ASSERT_TRUE(Import(path)) << messages.messages.at(0).text;
    SCOPED_TRACE(turned ? "turned" : "straight");
    ExpectMarksWhereCalibrated(catalogue.entries[0], *host.workingBitmap, marks);
  }
  EXPECT_TRUE(messages.messages.empty());
}

// A picture file GDAL writes with its geotransform in srs.
struct GeoSheet {
  const char* file;
  std::string srs;
  std::array<double, 6> gt;
};

// A sheet that shows a pole is refused by name, each pole with its own cause, and nothing is written.
TEST_F(ImportFixture, SheetsRoundAPoleAreRefused) {
  const GeoSheet sheets[] = {
      {"north.tif", "EPSG:3995", {-100000, 1000, 0, 100000, 0, -1000}},
      {"south.tif", "EPSG:3031", {-100000, 1000, 0, 100000, 0, -1000}},
  };
  std::set<std::string> causes;
  for (const GeoSheet& s : sheets) {
    WriteWithGdal(dir.File(s.file), "GTiff", karovel::testing::PatternImage(200, 200), s.gt.data(), s.srs);
    const std::vector<std::string> files = Files();
    EXPECT_FALSE(Import(dir.File(s.file)));
    ASSERT_EQ(messages.messages.size(), 1u) << s.file;
    const std::string text = messages.messages[0].text;
    EXPECT_EQ(text.substr(0, std::string(s.file).size()), s.file);
    causes.insert(text.substr(std::string(s.file).size()));
    EXPECT_EQ(catalogue.mapCount, 0);
    EXPECT_EQ(Files(), files);
    messages.messages.clear();
  }
  EXPECT_EQ(causes.size(), 2u);
}

// A sheet across longitude 180 becomes two maps, west and east of it, neither reaching past it, each
// showing its marks where its calibration puts them; a picture used as it is is split as well.
TEST_F(ImportFixture, SheetsAcrossLongitude180BecomeAMapOnEachSide) {
  const GeoSheet sheets[] = {
      {"utm.tif", "EPSG:32760", {800000, 100, 0, 8100000, 0, -100}},
      {"lonlat.tif", "EPSG:4326", {179.98, 1e-4, 0, -17, 0, -1e-4}},
  };
  for (const GeoSheet& s : sheets) {
    const Placement place = s.srs == "EPSG:4326" ? AffinePlacement(s.gt) : ProjectedPlacement(s.gt, s.srs);
    std::vector<Mark> marks;
    for (const double x : {60.0, 340.0}) {
      Mark m{0, 0, {255, 0, 0}};
      place(x, 100, m.lon, m.lat);
      marks.push_back(m);
    }
    WriteWithGdal(dir.File(s.file), "GTiff", RenderMap(400, 200, place, marks, 80), s.gt.data(), s.srs);
    for (Mark& m : marks) m.lon -= m.lon > 180 ? 360 : 0;
    catalogue::ClearCatalogue(catalogue);
    ASSERT_TRUE(Import(dir.File(s.file))) << messages.messages.at(0).text;
    ASSERT_EQ(catalogue.mapCount, 2);
    const catalogue::MapEntry &west = catalogue.entries[0], &east = catalogue.entries[1];
    EXPECT_LE(west.originLon + west.imageWidth * west.lonPerPixel, 180);
    EXPECT_EQ(east.originLon, -180);
    for (size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(std::string(s.file) + " " + SideOf180(k));
      image::ImageHost picture;
      ASSERT_TRUE(image::LoadWorkingImage(picture, catalogue.ImagePath(int(k))));
      ExpectMarksWhereCalibrated(catalogue.entries[k], *picture.workingBitmap, {marks[k]});
    }
  }
  EXPECT_TRUE(messages.messages.empty());
}

// GCPs on latitude/longitude across longitude 180 are placed as the same two halves whether their
// longitudes run on past 180 or start again at -180, by any transform; GCPs round a pole are refused for
// that pole.
struct GcpSheet {
  const char* name;
  Placement place;
  GcpTransform transform;
  int pole;  // the pole the sheet goes round (the refusal's cause); 0: none, it becomes two halves
};

struct GcpLayout : ImportFixture, ::testing::WithParamInterface<GcpSheet> {
  // The maps of the GCPs of a 400 x 200 sheet placed by place.
  std::vector<catalogue::MapEntry> Maps(const char* file, const Placement& place, GcpTransform transform) {
    std::vector<std::array<double, 2>> pixels;
    for (const double x : {20.0, 200.0, 380.0})
      for (const double y : {20.0, 100.0, 180.0})
        if (x != 200 || y != 100) pixels.push_back({x, y});
    WriteGeoTiffWithGcpsAt(dir.File(file), karovel::testing::PatternImage(400, 200), pixels, place,
                           "EPSG:4326");
    catalogue::ClearCatalogue(catalogue);
    WarpSettings settings;
    settings.transform = transform;
    ImportGeoreferencedImage(catalogue, host, messages, dir.File(file), {.settings = settings});
    return {catalogue.entries.begin(), catalogue.entries.begin() + catalogue.mapCount};
  }
};

const std::array<double, 6> Across180 = {179.98, 1e-4, 0, -17, 0, -1e-4};

TEST_P(GcpLayout, DecidesThePlacement) {
  const GcpSheet& c = GetParam();
  const std::vector<catalogue::MapEntry> maps = Maps("sheet.tif", c.place, c.transform);
  if (c.pole != 0) {
    EXPECT_TRUE(maps.empty());
    NorthUpExtent round;
    round.poleInside = c.pole;
    RecordingMessageSink expected;
    PlaceableOnLatLon("sheet.tif", round, expected);
    EXPECT_EQ(messages.messages, expected.messages);
    return;
  }
  ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  const std::vector<catalogue::MapEntry> past = Maps("past.tif", AffinePlacement(Across180), c.transform);
  ASSERT_EQ(maps.size(), 2u);
  ASSERT_EQ(past.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(maps[k].imageWidth, past[k].imageWidth) << SideOf180(k);
    EXPECT_EQ(maps[k].imageHeight, past[k].imageHeight) << SideOf180(k);
    EXPECT_DOUBLE_EQ(maps[k].originLon, past[k].originLon) << SideOf180(k);
    EXPECT_DOUBLE_EQ(maps[k].lonPerPixel, past[k].lonPerPixel) << SideOf180(k);
  }
}

// Longitudes from -180 to 180, as many files write them.
Placement WrappedAcross180() {
  return [](double x, double y, double& lon, double& lat) {
    AffinePlacement(Across180)(x, y, lon, lat);
    if (lon > 180) lon -= 360;
  };
}

// A polar scan: the pole off the picture's centre, latitude falling with the distance from it.
Placement RoundAPole(int pole) {
  return [pole](double x, double y, double& lon, double& lat) {
    lon = std::atan2(x - 150, 80 - y) * 180 / M_PI;
    lat = pole * (90 - std::hypot(x - 150, y - 80) * 0.01);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, GcpLayout,
    ::testing::Values(GcpSheet{"Across180", WrappedAcross180(), GcpTransform::Auto, 0},
                      GcpSheet{"Across180BySpline", WrappedAcross180(), GcpTransform::Tps, 0},
                      GcpSheet{"RoundTheNorthPole", RoundAPole(1), GcpTransform::Auto, 1},
                      GcpSheet{"RoundTheSouthPoleBySpline", RoundAPole(-1), GcpTransform::Tps, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// GCPs along two edges of a turned scan determine an affine placement, by which it is warped.
TEST_F(ImportFixture, GcpsOnTwoLinesPlaceATurnedScan) {
  std::vector<std::array<double, 2>> pixels;
  for (int i = 0; i < 4; ++i) pixels.push_back({20.0 + 80 * i, 0}), pixels.push_back({20.0 + 80 * i, 200});
  std::vector<Mark> marks;
  for (const auto& [x, y] : {std::pair{50.0, 60.0}, {250.0, 140.0}}) {
    Mark m{0, 0, {0, 0, 255}};
    AffinePlacement(RotatedLonLat)(x, y, m.lon, m.lat);
    marks.push_back(m);
  }
  const std::string path = dir.File("scan.tif");
  WriteGeoTiffWithGcpsAt(path, RenderMap(Width, Height, AffinePlacement(RotatedLonLat), marks, 20), pixels,
                         AffinePlacement(RotatedLonLat), "EPSG:4326");
  std::optional<GcpFit> fit;
  ASSERT_TRUE(ImportGeoreferencedImage(catalogue, host, messages, path, {.gcpFit = &fit}))
      << messages.messages.at(0).text;
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->transform, GcpTransform::Poly1);
  ExpectMarksWhereCalibrated(catalogue.entries[0], *host.workingBitmap, marks);
}

// Valid pixels in a disc (no-data around it): the map's border follows the disc's edge within a pixel,
// with few corners, where the warped picture shows it.
TEST_F(ImportFixture, ABorderFollowsTheValidPixels) {
  const int w = 240, h = 200;
  const double cx = 110, cy = 95, radius = 80;
  std::vector<double> grey(size_t(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < radius) grey[size_t(y) * w + size_t(x)] = 200;
  const std::string path = dir.File("disc.tif");
  const double noData = 0;
  WriteBandsGeoTiff(path, w, h, {grey}, GDT_Byte, LonLat, "EPSG:4326", &noData, false);
  ASSERT_TRUE(Import(path)) << messages.messages.at(0).text;
  const catalogue::MapEntry& e = catalogue.entries[0];
  ASSERT_GE(e.border.size(), 8u);
  EXPECT_LE(e.border.size(), MaxBorderCorners);
  for (const catalogue::PixelPoint& p : e.border) {
    // The corner in the source's pixels.
    const double x = (e.originLon + p.x * e.lonPerPixel - LonLat[0]) / LonLat[1];
    const double y = (e.originLat + p.y * e.latPerPixel - LonLat[3]) / LonLat[5];
    EXPECT_NEAR(std::hypot(x - cx, y - cy), radius, 1.0) << p.x << "," << p.y;
  }
}

// A named pipe given as a picture is refused at once: the window plans an import on its own thread, and
// opening a pipe waits for a writer that never comes.
TEST(ImportGeoreferenced, APipeIsRefusedWithoutWaiting) {
  karovel::testing::TempDir dir;
  const std::string pipe = dir.File("sheet.tif");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  RecordingMessageSink messages;
  auto plan = std::async(std::launch::async, [&] { return PlanGeoreferencedImport(pipe, messages, {}); });
  if (plan.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // lets the blocked reader go
    if (fd >= 0) ::close(fd);
    FAIL() << "the import waited for a writer";
  }
  EXPECT_FALSE(plan.get());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].caption, "Error");
}

}  // namespace
}  // namespace karovel::georef
