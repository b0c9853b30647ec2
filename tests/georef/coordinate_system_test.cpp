#include "georef/coordinate_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "catalogue/calibration.h"
#include "georef/warp_map.h"
#include "tests/georef/georef_fixture.h"
#include "tests/support/temp_dir.h"

namespace karovel::georef {
namespace {

using namespace karovel::georef::testing;
using karovel::testing::TempDir;
using karovel::testing::WriteFile;

constexpr int Width = 600, Height = 450;

// Printed maps, each a linear picture of its own grid: a 1:25 000-like UTM sheet, a Lambert map of a
// country and a Transverse Mercator map of half a continent.
struct SystemCase {
  const char* name;
  std::string crs;
  std::array<double, 6> gt;  // pixel to the grid, north up
};

class WarpInSystem : public ::testing::TestWithParam<SystemCase> {
 protected:
  void SetUp() override {
    const SystemCase& c = GetParam();
    place = ProjectedPlacement(c.gt, c.crs);
    // Marks spread over the whole map, a colour for each row.
    const std::array<uint8_t, 3> colours[3] = {{255, 0, 0}, {0, 0, 255}, {0, 160, 0}};
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 4; ++column) {
        Mark m{0, 0, colours[row]};
        place(50 + column * 166.0, 45 + row * 180.0, m.lon, m.lat);
        marks.push_back(m);
      }
    const double pixelMetres = c.gt[1];
    picture = dir.File("sheet.png");
    WriteFile(picture, karovel::testing::EncodePng(RenderMap(Width, Height, place, marks, 3 * pixelMetres)));
    ASSERT_TRUE(catalogue::AddMap(catalogue, host, messages, picture, "sheet", ""));
    // Five points at grid crossings: whole multiples of 10 pixels are whole grid numbers.
    const int pixels[5][2] = {{20, 20}, {580, 30}, {570, 430}, {30, 420}, {300, 220}};
    for (int k = 0; k < 5; ++k) {
      double lon = 0, lat = 0;
      place(pixels[k][0], pixels[k][1], lon, lat);
      catalogue.points[0][size_t(k)] = {pixels[k][0], pixels[k][1], lat, lon, true};
    }
  }

  TempDir dir;
  Placement place;
  std::string picture;
  std::vector<Mark> marks;
  catalogue::MapCatalogue catalogue;
  image::ImageHost host;
  RecordingMessageSink messages;
};

// Largest distance (pixels) between a mark in the warped picture and where the map's calibration puts
// it.
double WorstMark(const catalogue::MapCatalogue& catalogue, const std::vector<Mark>& marks) {
  image::ImageHost host;
  if (!image::LoadWorkingImage(host, catalogue.ImagePath(0))) return HUGE_VAL;
  const image::WorkingBitmap& warped = *host.workingBitmap;
  const catalogue::MapEntry& entry = catalogue.entries[0];
  double worst = 0;
  for (const Mark& m : marks) {
    const double x = (m.lon - entry.originLon) / entry.lonPerPixel,
                 y = (m.lat - entry.originLat) / entry.latPerPixel;
    double fx = 0, fy = 0;
    if (!FindMark(warped, m, x, y, 12, fx, fy)) return HUGE_VAL;
    worst = std::fmax(worst, std::hypot(fx - x, fy - y));
  }
  return worst;
}

TEST_P(WarpInSystem, FittedInTheMapsOwnGridEveryMarkLandsWithinAPixel) {
  WarpSettings settings;
  settings.crs = GetParam().crs;
  FitResiduals residuals;
  ASSERT_TRUE(WarpMapNorthUp(catalogue, 0, host, messages, {.settings = settings, .residuals = &residuals}));
  EXPECT_TRUE(messages.messages.empty());
  // The points lie on the grid's own affine picture: no residual to speak of, in pixels or on the ground.
  ASSERT_EQ(residuals.points, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_LT(residuals.rmsPixels, 0.01);
  EXPECT_LT(residuals.rmsMetres, 0.01 * GetParam().gt[1]);
  EXPECT_LT(WorstMark(catalogue, marks), 1.0);
}

// Why the system is asked for: the same points fitted in degrees misplace the Lambert and Transverse
// Mercator maps by many pixels (not found within the search window at all when far off).
TEST_P(WarpInSystem, FittedInDegreesTheLargerMapsMissByPixels) {
  ASSERT_TRUE(WarpMapNorthUp(catalogue, 0, host, messages));
  const double worst = WorstMark(catalogue, marks);
  if (GetParam().gt[1] > 100) {
    EXPECT_GT(worst, 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Maps, WarpInSystem,
    ::testing::Values(SystemCase{"Utm32N", "EPSG:32632", {680000, 10, 0, 5375000, 0, -10}},
                      SystemCase{"LambertConic",
                                 "+proj=lcc +lat_1=45 +lat_2=55 +lat_0=50 +lon_0=10 +ellps=WGS84 +units=m",
                                 {-450000, 1500, 0, 350000, 0, -1500}},
                      SystemCase{"TransverseMercator",
                                 "+proj=tmerc +lon_0=20 +k=1 +ellps=WGS84 +units=m",
                                 {-1200000, 4000, 0, 7000000, 0, -4000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoordinateSystem, UnknownSystemsAndPositionsOffTheGlobeAreRefused) {
  double lon = 0, lat = 0;
  std::string error;
  EXPECT_FALSE(GridToLonLat("EPSG:0", 500000, 5000000, lon, lat, error));
  EXPECT_NE(error.find("EPSG:0"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(GridToLonLat("EPSG:32632", 5e9, 5e9, lon, lat, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(CoordinateSystemWkt("no such system", error), "");
  // A file that is not a regular one is not read (a pipe would wait for a writer for ever).
  karovel::testing::TempDir dir;
  const std::string pipe = dir.File("system.prj");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const auto& [text, file] : {std::pair{pipe, pipe}, std::pair{"ESRI::" + pipe, pipe},
                                   std::pair{std::string("/dev/zero"), std::string("/dev/zero")}}) {
    error.clear();
    EXPECT_EQ(CoordinateSystemWkt(text, error), "") << text;
    EXPECT_NE(error.find(file), std::string::npos) << error;
  }
}

// Typed grid coordinates come back as the latitude/longitude they were made from, in any system GDAL
// takes (a code, a PROJ string).
TEST(CoordinateSystem, GridCoordinatesGiveTheirLatitudeAndLongitude) {
  const struct {
    const char* crs;
    double lon, lat;
  } cases[] = {{"EPSG:32632", 9.6, 48.5},
               {"EPSG:32733", 15.2, -22.1},
               {"EPSG:27700", -1.5, 52.6},
               {"+proj=lcc +lat_1=45 +lat_2=55 +lat_0=50 +lon_0=10 +ellps=WGS84", 12.3, 47.9}};
  for (const auto& c : cases) {
    double x = 0, y = 0;
    PixelOf({0, 1, 0, 0, 0, 1}, c.crs, c.lon, c.lat, x, y);  // the grid coordinates themselves
    double lon = 0, lat = 0;
    std::string error;
    ASSERT_TRUE(GridToLonLat(c.crs, x, y, lon, lat, error)) << c.crs << ": " << error;
    // A datum shift and its inverse agree to a few millimetres.
    EXPECT_NEAR(lon, c.lon, 1e-7) << c.crs;
    EXPECT_NEAR(lat, c.lat, 1e-7) << c.crs;
  }
}

// The names people use for a system read as the system its code names; a name that reads as none is
// refused with an error that quotes it.
TEST(CoordinateSystem, NamesPeopleUseReadAsTheirSystem) {
  std::string error;
  const struct {
    const char* name;
    const char* code;
  } cases[] = {{"32632", "EPSG:32632"},
               {"UTM 32N", "EPSG:32632"},
               {"utm zone 32 north", "EPSG:32632"},
               {"WGS 84 / UTM zone 32N", "EPSG:32632"},
               {" wgs 84 /  utm zone 32n", "EPSG:32632"},
               {"UTM 33 south", "EPSG:32733"},
               {"ETRS89 / UTM zone 32N", "EPSG:25832"}};
  for (const auto& c : cases) {
    const std::string wkt = CoordinateSystemWkt(c.name, error);
    EXPECT_FALSE(wkt.empty()) << c.name << ": " << error;
    EXPECT_EQ(wkt, CoordinateSystemWkt(c.code, error)) << c.name;
  }
  for (const std::string bad : {"UTM 61N", "UTM 32X", "WGS 84 / UTM zone 32", "no such system"}) {
    error.clear();
    EXPECT_EQ(CoordinateSystemWkt(bad, error), "") << bad;
    EXPECT_NE(error.find("\"" + bad + "\""), std::string::npos) << error;
  }
}

TEST(CoordinateSystem, SearchListsTheNamedSystemFirstThenEveryMatch) {
  const std::vector<SystemName> found = FindCoordinateSystems("UTM 32N");
  ASSERT_GT(found.size(), 1u);
  EXPECT_EQ(found[0].code, "EPSG:32632");
  bool etrs = false;
  for (const SystemName& s : found) {
    etrs = etrs || s.code == "EPSG:25832";
    EXPECT_NE(s.name.find("32N"), std::string::npos) << s.name;
  }
  EXPECT_TRUE(etrs);
  EXPECT_EQ(FindCoordinateSystems("utm", 5).size(), 5u);
  EXPECT_TRUE(FindCoordinateSystems("no such system").empty());
}

TEST(CoordinateSystem, UtmZoneOfAPosition) {
  EXPECT_EQ(UtmZoneCode(9.6, 48.5), "EPSG:32632");
  EXPECT_EQ(UtmZoneCode(-0.1, 51.5), "EPSG:32630");
  EXPECT_EQ(UtmZoneCode(15.2, -22.1), "EPSG:32733");
  EXPECT_EQ(UtmZoneCode(180, 10), "EPSG:32660");
  EXPECT_EQ(UtmZoneCode(-180, 10), "EPSG:32601");
  EXPECT_EQ(UtmZoneCode(200, 10), "");
}

}  // namespace
}  // namespace karovel::georef
