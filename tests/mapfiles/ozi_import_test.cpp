/*
 * Tests ImportOziMap, which adds a map from an OziExplorer .map file. It places the map by fitting
 * its MMPXY corner pixels to its MMPLL coordinates, and it takes the MMPXY lines as a border
 * unless they lie on the picture's frame. When a file cannot be placed that way, it adds nothing
 * and returns an OziOutcome with needsGeoreferencedImport and a cause, which LoadMapFiles hands to
 * its callback. Further tests pin the line parsers, how the picture is found and how a map name is
 * made from an image path.
 */
#include "mapfiles/ozi_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "base/platform_error.h"
#include "catalogue/calibration.h"
#include "mapfiles/load_map_files.h"
#include "mapfiles/map_file.h"
#include "tests/mapfiles/mapfiles_fixture.h"
#include "tests/support/ozi_map_text.h"

namespace karovel::mapfiles {
namespace {

using catalogue::ColFname;
using catalogue::ColMname;
using catalogue::ColName;
using catalogue::ColR;
using Message = RecordingMessageSink::Message;

// A full file as the mapping program writes it, with the lines the importer skips.
std::string OziFile(const std::string& imagePath, const std::string& datum = "WGS 84",
                    const std::string& mmpll1 = "MMPLL,1,  30.000000,  50.000000") {
  // The picture is 1001 by 501, with corners at pixels 0 to 1000 and 0 to 500, spanning longitude
  // 30 to 31 and latitude 50 to 49.5. Point03 is blank. The datum and the first MMPLL line can be
  // replaced.
  return "OziExplorer Map Data File Version 2.2\r\n"
         "valley\r\n" +
         imagePath +
         "\r\n"
         "1 ,Map Code,\r\n" +
         datum +
         ",WGS 84,   0.0000,   0.0000,WGS 84\r\n"
         "Reserved 1\r\n"
         "Reserved 2\r\n"
         "Magnetic Variation,,,E\r\n"
         "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n"
         "Point01,xy,    0,    0,in, deg,  50, 0.0000,N,  30, 0.0000,E, grid,   ,           ,           "
         ",N\r\n"
         "Point02,xy, 1000,  500,in, deg,  49,30.0000,N,  31, 0.0000,E, grid,   ,           ,           "
         ",N\r\n"
         "Point03,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,           "
         ",N\r\n"
         "Projection Setup,,,,,,,,,,\r\n"
         "Map Feature = MF ; Map Comment = MC     These follow if they exist\r\n"
         "Track File = TF      These follow if they exist\r\n"
         "Moving Map Parameters = MM?    These follow if they exist\r\n"
         "MM0,Yes\r\n"
         "MMPNUM,4\r\n"
         "MMPXY,1,0,0\r\n"
         "MMPXY,2,1000,0\r\n"
         "MMPXY,3,1000,500\r\n"
         "MMPXY,4,0,500\r\n" +
         mmpll1 +
         "\r\n"
         "MMPLL,2,  31.000000,  50.000000\r\n"
         "MMPLL,3,  31.000000,  49.500000\r\n"
         "MMPLL,4,  30.000000,  49.500000\r\n"
         "MM1B,111.194926\r\n"
         "MOP,Map Open Position,0,0\r\n"
         "IWH,Map Image Width/Height,1001,501\r\n";
}

class OziImportTest : public ::testing::Test, public MapFilesFixture {};

TEST_F(OziImportTest, TheValleyExampleGivesACalibratedMap) {
  std::string picture = Picture("valley.ppm", 1001, 501);
  std::string file = Text("valley.map", OziFile(picture));
  // Imports the file and adds one map from it.
  ImportOziMap(catalogue, host, messages, file);
  ASSERT_EQ(catalogue.mapCount, 1);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(catalogue.grid1.Cell(1, ColName), "valley");
  EXPECT_EQ(catalogue.grid1.Cell(1, ColR), "Y");
  EXPECT_EQ(catalogue.grid2.Cell(1, ColMname), file);
  const catalogue::MapEntry& e = catalogue.entries[0];
  // (31 − 30) / 1000 = 0.001 degrees of longitude per pixel and (49.5 − 50) / 500 = -0.001 degrees
  // of latitude per pixel.
  EXPECT_DOUBLE_EQ(e.lonPerPixel, 0.001);
  EXPECT_DOUBLE_EQ(e.latPerPixel, -0.001);
  EXPECT_DOUBLE_EQ(e.originLon, 30.0);
  EXPECT_DOUBLE_EQ(e.originLat, 50.0);
  // The four corner lines fill points 0 to 3 and leave the fifth inactive. Point 2 is corner 3:
  // pixel x 1000, latitude 49.5.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(catalogue.points[0][size_t(i)].active) << i;
  EXPECT_FALSE(catalogue.points[0][4].active);
  EXPECT_EQ(catalogue.points[0][2].pixelX, 1000);
  EXPECT_EQ(catalogue.points[0][2].latitude, 49.5);
  // Calibrated again, as the window's Calibrate does, the map stays where the file's corners put it.
  catalogue::Calibrate(catalogue, 0, messages);
  EXPECT_DOUBLE_EQ(e.originLon, 30.0);
  EXPECT_DOUBLE_EQ(e.originLat, 50.0);
}

// The MMPXY lines are also the map's border, all of them in order; corners on the picture's frame crop
// nothing and give none.
TEST_F(OziImportTest, TheCornerLinesAreTheBorder) {
  const std::string picture = Picture("valley.ppm", 1001, 501);
  const std::string frame = OziFile(picture);
  // The frame's corners are 0 and 1000 by 0 and 500, the last pixels of a 1001 by 501 picture.
  const std::string corners = "MMPXY,1,0,0\r\nMMPXY,2,1000,0\r\nMMPXY,3,1000,500\r\nMMPXY,4,0,500\r\n";
  const std::string inset =
      "MMPXY,1,10,10\r\nMMPXY,2,990,12\r\nMMPXY,3,990,490\r\nMMPXY,4,500,495\r\nMMPXY,5,10,490\r\n";
  std::string cropped = frame;
  cropped.replace(cropped.find(corners), corners.size(), inset);
  using Border = std::vector<catalogue::PixelPoint>;
  // Corners on the frame give an empty border. The inset's five points give a border of all five,
  // in file order, and the map is still calibrated.
  for (const auto& [file, border] :
       {std::pair{frame, Border{}},
        std::pair{cropped, Border{{10, 10}, {990, 12}, {990, 490}, {500, 495}, {10, 490}}}}) {
    catalogue::ClearCatalogue(catalogue);
    ImportOziMap(catalogue, host, messages, Text("valley.map", file));
    ASSERT_EQ(catalogue.mapCount, 1);
    EXPECT_EQ(catalogue.entries[0].border, border);
    EXPECT_TRUE(catalogue.entries[0].calibrated);
  }
}

TEST_F(OziImportTest, AWindowsPathIsFoundBesideTheMapFile) {
  Picture("valley.ppm", 1001, 501);
  // The Windows path does not exist here, and the picture is found by its file name beside the map
  // file.
  std::string file = Text("moved.map", OziFile("C:\\maps\\valley.ppm"));
  ImportOziMap(catalogue, host, messages, file);
  ASSERT_EQ(catalogue.mapCount, 1);
  EXPECT_EQ(catalogue.grid1.Cell(1, ColName), "valley");
  EXPECT_EQ(catalogue.grid2.Cell(1, ColFname), dir.File("valley.ppm"));
}

// Only a WGS 84 map drawn in latitude/longitude with corner lines is placed by fitting its corner points
// per axis; any other is left, unread and without a word, to the georeferenced import, with the cause
// naming what the plain import cannot take. LoadMapFiles passes it on.
TEST_F(OziImportTest, MapsThePlainImportCannotPlaceNeedTheGeoreferencedImport) {
  const std::string picture = Picture("valley.ppm", 1001, 501);
  const std::string latLon = "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No";
  const std::string full = OziFile(picture);
  // Returns a copy of the full file with the first occurrence of "from" replaced.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = full;
    return text.replace(text.find(from), from.size(), to);
  };
  // Cut before the first MMPXY line: the Point lines stay, and no corner lines remain.
  const std::string noCorners = full.substr(0, full.find("MMPXY"));
  // Dropping the projection line still imports. Another projection, another datum, or "WGS84"
  // without its space is refused with the name in the cause, and so are Point lines without MMPXY
  // or MMPLL lines.
  struct Case {
    std::string text;
    const char* cause;  // a part of the cause passed on; nullptr: imported
  } cases[] = {
      {full, nullptr},
      {replaced(latLon + "\r\n", ""), nullptr},
      {replaced(latLon, "Map Projection,Transverse Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No"),
       "Transverse Mercator"},
      {replaced(latLon, "Map Projection,UTM Grid,PolyCal,No"), "UTM Grid"},
      {replaced(latLon, "Map Projection,Mercator,PolyCal,No"), "Mercator"},
      {OziFile(picture, "Pulkovo 1942 (1)"), "Pulkovo 1942 (1)"},
      {OziFile(picture, "European 1950"), "European 1950"},
      {OziFile(picture, "WGS84"), "WGS84"},
      // Point lines and no MMPXY or no MMPLL lines.
      {noCorners, "Point lines"},
      {full.substr(0, full.find("MMPLL")), "Point lines"},
  };
  for (const Case& c : cases) {
    catalogue::ClearCatalogue(catalogue);
    const std::string file = Text("p.map", c.text);
    // The import is run first on its own, then through LoadMapFiles with a cleared catalogue.
    const OziOutcome outcome = ImportOziMap(catalogue, host, messages, file);
    EXPECT_EQ(outcome.needsGeoreferencedImport, c.cause != nullptr) << c.text;
    EXPECT_EQ(catalogue.mapCount, c.cause ? 0 : 1) << c.text;
    if (c.cause) {
      EXPECT_NE(outcome.cause.find(c.cause), std::string::npos) << outcome.cause;
    }

    std::vector<std::pair<std::string, std::string>> passedOn;
    catalogue::ClearCatalogue(catalogue);
    // LoadMapFiles passes each refused file with exactly the cause ImportOziMap gave, and passes
    // nothing for an imported one.
    LoadMapFiles(catalogue, host, messages, {file}, [&](const std::string& f, const std::string& why) {
      passedOn.push_back({f, why});
    });
    const auto expected = c.cause ? std::vector{std::pair(file, outcome.cause)}
                                  : std::vector<std::pair<std::string, std::string>>{};
    EXPECT_EQ(passedOn, expected) << c.text;
  }
  // No refusal above gave a message.
  EXPECT_TRUE(messages.messages.empty());
  // Pins how the message is built: the file, the reason, then a fixed phrase, then the advice
  // after a semicolon.
  EXPECT_EQ(NeedsGeoreferencedImportMessage("/m/a.map", "is drawn in UTM Grid, not in latitude/longitude",
                                            "import it elsewhere"),
            "Map File /m/a.map is drawn in UTM Grid, not in latitude/longitude: its corner points cannot "
            "place it; import it elsewhere");
  // Without a single filled-in Point line a file that lost its corner lines is damaged.
  std::string blankPoints = noCorners;
  // Both filled Point lines are blanked, so the file keeps no corner lines and no usable point.
  for (const char* filled : {"Point01,xy,    0,    0,in, deg,  50, 0.0000,N,  30, 0.0000,E",
                             "Point02,xy, 1000,  500,in, deg,  49,30.0000,N,  31, 0.0000,E"})
    blankPoints.replace(blankPoints.find(filled), std::string(filled).size(),
                        "Point0x,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E");
  const std::string damaged = Text("blank.map", blankPoints);
  // With nothing to place the map, it is reported as corrupted and not passed on.
  EXPECT_FALSE(ImportOziMap(catalogue, host, messages, damaged).needsGeoreferencedImport);
  EXPECT_EQ(messages.messages, (std::vector<Message>{{CorruptedMessage(damaged), "Error"}}));
}

// Point lines that the per-axis fit of the corners misses by more than a pixel (a turned scan) send the
// file to the georeferenced import; a straight scan's corners place it.
TEST_F(OziImportTest, PointLinesTheCornersMissNeedTheGeoreferencedImport) {
  const std::string picture = Picture("scan.ppm", 300, 200);
  for (const double degrees : {0.0, 1.5}) {
    // Rotates the pixel-to-degree mapping. At 1.5 degrees the sine is about 0.0262, so 200 rows
    // shift longitude by 200 × 1e-4 × 0.0262 ≈ 5.2e-4 degrees, about 5 pixels at 1e-4 per pixel:
    // more than the one pixel a per-axis fit may miss.
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    const std::array<double, 6> gt = {24.7, 1e-4 * c, 1e-4 * s, 59.4, 5e-5 * s, -5e-5 * c};
    auto at = [&](double x, double y) {
      return std::array<double, 2>{gt[0] + x * gt[1] + y * gt[2], gt[3] + x * gt[4] + y * gt[5]};
    };
    const std::string file =
        Text("scan.map", karovel::testing::OziMapText(picture, 300, 200, karovel::testing::OziSystem(), gt,
                                                      {at(0, 0), at(300, 0), at(300, 200), at(0, 200)}));
    catalogue::ClearCatalogue(catalogue);
    const OziOutcome outcome = ImportOziMap(catalogue, host, messages, file);
    // At 0 degrees the sine is 0, so the per-axis fit is exact and the map is added.
    EXPECT_EQ(outcome.needsGeoreferencedImport, degrees != 0) << degrees;
    EXPECT_EQ(catalogue.mapCount, degrees != 0 ? 0 : 1) << degrees;
  }
  EXPECT_TRUE(messages.messages.empty());
}

// The picture beside the .map file comes first, then the path as written, then a name beside the .map
// file that differs only in letter case; the map keeps the absolute path.
TEST_F(OziImportTest, ThePictureIsFoundBesideTheMapFileFirst) {
  std::filesystem::create_directory(dir.File("other"));
  Picture("a.ppm");
  Picture("other/a.ppm");
  Picture("other/b.ppm");
  Picture("tallinn.png.ppm");
  // a.ppm beside the map file wins over the written other/a.ppm. other/b.ppm has no file beside
  // the map, so the path as written is used. The upper-case Windows name matches tallinn.png.ppm
  // beside the map, ignoring letter case.
  const struct {
    std::string written, found;
  } cases[] = {
      {dir.File("other/a.ppm"), dir.File("a.ppm")},
      {dir.File("other/b.ppm"), dir.File("other/b.ppm")},
      {"C:\\Maps\\TALLINN.PNG.PPM", dir.File("tallinn.png.ppm")},
  };
  // The map file is named by a path relative to the working folder; the map must still keep an
  // absolute image path.
  const std::string mapFile =
      std::filesystem::relative(dir.File("m.map"), std::filesystem::current_path()).string();
  for (const auto& c : cases) {
    // m.map is rewritten for each case.
    Text("m.map", OziFile(c.written));
    catalogue::ClearCatalogue(catalogue);
    ImportOziMap(catalogue, host, messages, mapFile);
    ASSERT_EQ(catalogue.mapCount, 1) << c.written;
    EXPECT_EQ(catalogue.ImagePath(0), c.found);
  }
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(OziImportTest, DamagedFilesAddNothing) {
  std::string picture = Picture("valley.ppm");
  std::string notOzi = Text("n.map", "Some other text\r\n");
  ImportOziMap(catalogue, host, messages, notOzi);
  // A file without the expected header gives the "Not OZIExplorer" message, naming the file.
  EXPECT_EQ(messages.messages.back(), (Message{"Not OZIExplorer file: " + notOzi, "Error"}));

  std::string noImage = Text("e.map", OziFile(""));
  ImportOziMap(catalogue, host, messages, noImage);
  // An empty image path gives the corrupted message.
  EXPECT_EQ(messages.messages.back(), (Message{CorruptedMessage(noImage), "Error"}));

  EXPECT_EQ(catalogue.mapCount, 0);
  // Neither damaged file left an active point in the first slot.
  for (const auto& p : catalogue.points[0]) EXPECT_FALSE(p.active);

  // A missing .map file throws instead of giving a message.
  EXPECT_THROW(ImportOziMap(catalogue, host, messages, dir.File("none.map")), PlatformError);
}

TEST_F(OziImportTest, UnreadableCoordinatesLeaveThePointInactive) {
  std::string picture = Picture("valley.ppm", 1001, 501);
  // The first MMPLL line has no spaces after its commas.
  std::string file = Text("b.map", OziFile(picture, "WGS 84", "MMPLL,1,30.0,50.0"));
  ImportOziMap(catalogue, host, messages, file);
  ASSERT_EQ(catalogue.mapCount, 1);
  // Pins the message text exactly as the importer gives it for this line.
  EXPECT_EQ(messages.messages, (std::vector<Message>{{"Canot convert  to float", "Error"}}));
  EXPECT_FALSE(catalogue.points[0][0].active);
  // Point 1 stays inactive, and the three remaining corners are enough to calibrate.
  EXPECT_EQ(catalogue.grid1.Cell(1, ColR), "Y");  // three points still fit
}

TEST(ParseMmpllLine, TheSeparatorComesFromEachNumber) {
  PointSet points{};
  RecordingMessageSink messages;
  // The user's separator, '.' or ',', does not change the result: "30,500000" reads as 30.5 with
  // either.
  for (char user : {'.', ','}) {
    points = {};
    EXPECT_TRUE(ParseMmpllLine("MMPLL,1,  30,500000,  50,250000", points, user, messages));
    EXPECT_EQ(points[0].longitude, 30.5);
    EXPECT_EQ(points[0].latitude, 50.25);
    EXPECT_TRUE(points[0].active);
    // "-8.25" reads with a '.' even when the user's separator is ','; "47" without decimals reads
    // as 47.
    EXPECT_TRUE(ParseMmpllLine("MMPLL,2,  -8.25,  47", points, user, messages));
    EXPECT_EQ(points[1].longitude, -8.25);
    EXPECT_EQ(points[1].latitude, 47.0);
  }
  EXPECT_TRUE(messages.messages.empty());
}

TEST(ParseMmpLines, PointNumbersOutsideTheFiveTouchNothing) {
  PointSet points{};
  RecordingMessageSink messages;
  // Point numbers 0, 6 and -1, a number that is not one, and a line missing its y are each
  // refused.
  for (const char* line : {"MMPXY,0,5,5", "MMPXY,6,5,5", "MMPXY,-1,5,5", "MMPXY,x,5,5", "MMPXY,1,5"}) {
    EXPECT_FALSE(ParseMmpxyLine(line, points)) << line;
  }
  // MMPLL with point number 6 is refused too, and no point was touched by any of these lines.
  EXPECT_FALSE(ParseMmpllLine("MMPLL,6,  30.0,  50.0", points, '.', messages));
  for (const auto& p : points) {
    EXPECT_EQ(p.pixelX, 0);
    EXPECT_FALSE(p.active);
  }
  // Spaces around the numbers are accepted. A pixel line alone sets x and y but leaves the point
  // inactive.
  EXPECT_TRUE(ParseMmpxyLine("MMPXY,5, 12, 34 ", points));
  EXPECT_EQ(points[4].pixelX, 12);
  EXPECT_EQ(points[4].pixelY, 34);
  EXPECT_FALSE(points[4].active);
}

// The cut is at the first ".jpg" in the file name, so "a.jpg.jpg" gives "a". A name without it is
// kept whole, and a path ending in a separator gives an empty name; both '\\' and '/' count as
// separators.
TEST(MapNameFromImagePath, CutsAtTheFirstOccurrenceOfTheExtension) {
  EXPECT_EQ(MapNameFromImagePath("C:\\maps\\valley.jpg"), "valley");
  EXPECT_EQ(MapNameFromImagePath("/maps/photo.tar.jpg"), "photo.tar");
  EXPECT_EQ(MapNameFromImagePath("/maps/a.jpg.jpg"), "a");
  EXPECT_EQ(MapNameFromImagePath("/maps/plain"), "plain");
  EXPECT_EQ(MapNameFromImagePath("C:\\maps\\"), "");
}

}  // namespace
}  // namespace karovel::mapfiles
