#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "base/file_io.h"
#include "georef/coordinate_system.h"
#include "georef/grid_points_file.h"
#include "georef/import_georeferenced.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"

namespace karovel::georef {
namespace {

using karovel::testing::TempDir;
using karovel::testing::WriteTextFile;

// A plain scan placed by its points file takes the face beside that file as the warped map's border,
// corner for corner; a face file that cannot be used stops the import with its name, nothing written.
TEST(PointsFileFace, BecomesTheBorderOfTheWarpedMap) {
  TempDir dir;
  const int width = 200, height = 160;
  const std::string picture = dir.File("scan.png");
  karovel::testing::WriteFile(picture,
                              karovel::testing::EncodePng(karovel::testing::PatternImage(width, height)));
  const auto lon = [](double x) { return 8 + 1e-4 * x; };
  const auto lat = [](double y) { return 47 - 1e-4 * y; };
  std::string error;
  PointsFile points{CoordinateSystemWkt("EPSG:4326", error), {}};
  for (const auto& [x, y] : {std::pair{0, 0}, {width, 0}, {width, height}, {0, height}})
    points.rows.push_back({lon(x), lat(y), double(x), -double(y)});
  WriteTextFile(PointsFilePath(picture), PointsFileText(points));
  const std::vector<catalogue::PixelPoint> face = {
      {21.25, 17.5}, {181.75, 18.25}, {180.5, 141.125}, {20, 140}};
  WriteTextFile(FaceFilePath(PointsFilePath(picture)), FaceFileText(face, picture));

  catalogue::MapCatalogue catalogue;
  image::ImageHost host;
  RecordingMessageSink messages;
  ASSERT_TRUE(ImportGeoreferencedImage(catalogue, host, messages, picture)) << messages.messages.at(0).text;
  const catalogue::MapEntry& e = catalogue.entries[0];
  // Where each corner's coordinates lie on the north-up picture (pixel centre or corner for its origin):
  // a corner of the border, which runs along the face's edges in between.
  double west = 1e9, east = -1e9, north = 1e9, south = -1e9;
  for (const catalogue::PixelPoint& f : face) {
    const double x = (lon(f.x) - e.originLon) / e.lonPerPixel, y = (lat(f.y) - e.originLat) / e.latPerPixel;
    west = std::min(west, x), east = std::max(east, x), north = std::min(north, y),
    south = std::max(south, y);
    double nearest = 1e9;
    for (const catalogue::PixelPoint& b : e.border) nearest = std::min(nearest, std::hypot(b.x - x, b.y - y));
    EXPECT_LE(nearest, 0.6) << f.x << "," << f.y;
  }
  for (const catalogue::PixelPoint& b : e.border) {
    EXPECT_TRUE(b.x > west - 0.6 && b.x < east + 0.6 && b.y > north - 0.6 && b.y < south + 0.6)
        << b.x << "," << b.y;
  }

  const std::string warped = NorthUpPath(picture, "");
  ::unlink(warped.c_str());
  WriteTextFile(FaceFilePath(PointsFilePath(picture)), "Border=10,10 20,20\n");
  messages.messages.clear();
  EXPECT_FALSE(ImportGeoreferencedImage(catalogue, host, messages, picture));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].text.find("scan.png.face"), std::string::npos) << messages.messages[0].text;
  EXPECT_FALSE(FileExists(warped));
}

}  // namespace
}  // namespace karovel::georef
