/*
 * Runs the maps command in-process through RunCaptured on files written by the mapfiles fixture.
 * It checks that an OziExplorer map becomes a map-file record on stdout while other files are
 * skipped, that errors go to stderr with status 1, and that maps in a grid projection are refused
 * with a pointer to georef. Wrong usage gives status 2, and help goes to stdout with status 0.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mapfiles/ozi_import.h"
#include "tests/mapfiles/mapfiles_fixture.h"
#include "tests/support/ozi_map_text.h"
#include "tests/tools/command_outcome.h"

namespace karovel::tools {
namespace {

Outcome Maps(const Args& args) { return RunCaptured(RunMaps, args); }

// dir, Picture and Text come from MapFilesFixture and write the test's files into its directory.
class MapsCommandTest : public ::testing::Test, public mapfiles::MapFilesFixture {};

TEST_F(MapsCommandTest, ConvertsAnOziFileToTheMapFileRecord) {
  std::string picture = Picture("valley.ppm", 1001, 501);
  std::string ozi =
      Text("valley.map", "OziExplorer Map Data File Version 2.2\r\nvalley\r\n" + picture +
                             "\r\n1 ,Map Code,\r\nWGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\n"
                             "MMPXY,1,0,0\r\nMMPXY,2,1000,500\r\n"
                             "MMPLL,1,  30.000000,  50.000000\r\nMMPLL,2,  31.000000,  49.500000\r\n");
  // Other files are skipped silently; a map file without records adds nothing.
  Outcome run = Maps({ozi, Text("notes.txt", "x"), Text("b.GMAP", "x")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The header line starts at the first point (lon 30, lat 50) and gives a step per pixel: 1
  // degree over 1000 pixels of x is 0.001, and -0.5 degrees over 500 pixels of y is -0.001. Point
  // lines hold x, y, latitude, longitude and a flag of 1, and three zero lines with flag 0 pad the
  // record to five points.
  EXPECT_EQ(run.out, "Path=" + picture +
                         "\r\nWexaname=valley\r\nCalib=1\r\n"
                         " 3.00000000000000E+0001  5.00000000000000E+0001  1.00000000000000E-0003 "
                         "-1.00000000000000E-0003\r\n"
                         "0 0 50.00000000 30.00000000 1\r\n"
                         "1000 500 49.50000000 31.00000000 1\r\n"
                         "0 0  0.00000000  0.00000000 0\r\n"
                         "0 0  0.00000000  0.00000000 0\r\n"
                         "0 0  0.00000000  0.00000000 0\r\n"
                         "CornerPoints=1 2\r\n");
}

TEST_F(MapsCommandTest, MessagesGoToStderrAndSetTheStatus) {
  std::string bad = Text("bad.map", "nothing here\r\n");
  Outcome run = Maps({bad});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: Not OZIExplorer file: " + bad + "\n");

  // A missing input file also fails with status 1 and some message.
  run = Maps({dir.File("missing.gmap")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err, "");
}

// A map drawn in UTM would land hundreds of metres off by its corners: every command but georef refuses
// it, naming the file and georef, and writes nothing.
TEST_F(MapsCommandTest, OziMapsInAGridProjectionAreSentToGeoref) {
  const std::string picture = Picture("sheet.ppm", 300, 200);
  const std::string sheet = Text(
      "sheet.map", karovel::testing::UtmOziMapText(
                       picture, 300, 200, {680000, 5, 0, 5375000, 0, -5},
                       {{{11.4369, 48.5023}, {11.4571, 48.5019}, {11.4567, 48.4933}, {11.4365, 48.4933}}}));
  // This path must stay absent after every refused command.
  const std::string out = dir.File("out");
  struct Case {
    const char* command;
    int (*run)(const Args&);
    Args args;
  } cases[] = {{"maps", RunMaps, {sheet}},
               {"build", RunBuild, {"-o", out, sheet}},
#ifdef KAROVEL_HAS_GDAL
               {"warp", RunWarp, {"-o", out, sheet}}
#endif
  };
  // The refusal names the file and its projection.
  const std::string refusal = "Error: " + mapfiles::NeedsGeoreferencedImportMessage(sheet, "", "");
  for (const Case& c : cases) {
    const Outcome run = RunCaptured(c.run, c.args);
    EXPECT_EQ(run.status, 1) << c.command;
    EXPECT_EQ(run.err.rfind(refusal.substr(0, refusal.find(sheet) + sheet.size()), 0), 0u)
        << c.command << ": " << run.err;
    EXPECT_NE(run.err.find("Transverse Mercator"), std::string::npos) << c.command;
    EXPECT_NE(run.err.find("karovel-rmp georef"), std::string::npos) << c.command;
    EXPECT_EQ(run.out, "") << c.command;
    // The refusal comes before any output file is created.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.command;
  }
}

TEST_F(MapsCommandTest, WrongUsage) {
  // No operand and an unknown option are both usage errors, status 2.
  EXPECT_EQ(Maps({}).status, 2);
  EXPECT_EQ(Maps({"--bogus"}).status, 2);
  Outcome help = Maps({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: karovel-rmp maps"), std::string::npos);
}

}  // namespace
}  // namespace karovel::tools
