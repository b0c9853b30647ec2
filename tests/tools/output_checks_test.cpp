// Every command refuses, before it writes anything, an output that would replace one of its inputs (a
// map file, a picture its maps name) or another output of the same run, or that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/file_io.h"
#include "base/platform_error.h"
#include "tests/mapfiles/mapfiles_fixture.h"
#include "tests/support/image_writers.h"
#include "tests/support/output_faults.h"
#include "tests/tools/command_outcome.h"

namespace karovel::tools {
namespace {

struct OutputCase {
  const char* name;
  std::function<int(const Args&)> command;
  std::vector<std::string> args;  // options, and file names within the test's folder
  const char* untouched;          // the file the run must leave as it was (or absent)
};

// A folder with a map file of one calibrated map of three points, map.gmap over pic.ppm; a PNG with a
// turned world file in degrees (turned.png), one with a north-up world file (plain.png); a link to
// map.gmap; a sub-folder.
class OutputChecks : public ::testing::TestWithParam<OutputCase>, public mapfiles::MapFilesFixture {
 protected:
  void SetUp() override {
    Text("map.gmap", "Path=" + Picture("pic.ppm", 40, 30) +
                         "\r\nWexaname=pic\r\nCalib=1\r\n"
                         " 8.00000000000000E+0000  4.70000000000000E+0001  1.00000000000000E-0004 "
                         "-1.00000000000000E-0004\r\n"
                         "0 0 47.00000000  8.00000000 1\r\n"
                         "39 0 47.00000000  8.00390000 1\r\n"
                         "0 29 46.99710000  8.00000000 1\r\n"
                         "0 0  0.00000000  0.00000000 0\r\n"
                         "0 0  0.00000000  0.00000000 0\r\n");
    for (const auto& [name, turn] : {std::pair{"turned", 1e-5}, std::pair{"plain", 0.0}}) {
      karovel::testing::WriteFile(dir.File(name + std::string(".png")),
                                  karovel::testing::EncodePng(karovel::testing::PatternImage(40, 30)));
      Text(name + std::string(".pgw"), "0.0001\n" + std::to_string(turn) + "\n" + std::to_string(turn) +
                                           "\n-0.0001\n8.00005\n46.99995\n");
    }
    std::filesystem::create_symlink(dir.File("map.gmap"), dir.File("link.gmap"));
    std::filesystem::create_directory(dir.File("sub"));
  }
  // A file name in the test's folder; an option or its value (a number, a system, a point) as it is.
  std::string Expand(const std::string& arg) {
    const bool value = arg.empty() || arg[0] == '-' || arg.find_first_of(":,") != std::string::npos ||
                       arg.find_first_not_of("0123456789.") == std::string::npos;
    return value ? arg : dir.File(arg);
  }
};

TEST_P(OutputChecks, NothingIsWritten) {
  const OutputCase& c = GetParam();
  const std::string untouched = dir.File(c.untouched);
  // A picture the run would write is there before it, so that a replacement shows.
  if (!std::filesystem::exists(untouched) && FolderPart(c.untouched).empty())
    karovel::testing::WriteTextFile(untouched, "before");
  const auto before = std::filesystem::is_regular_file(untouched) ? karovel::testing::ReadFile(untouched)
                                                                  : std::vector<uint8_t>{};
  Args args;
  for (const std::string& a : c.args) args.push_back(Expand(a));
  const size_t files = karovel::testing::FilesIn(dir.path());
  const Outcome run = RunCaptured(c.command, args);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(FileNamePart(untouched)), std::string::npos) << run.err;
  EXPECT_EQ(karovel::testing::FilesIn(dir.path()), files) << run.err;
  if (!before.empty()) EXPECT_EQ(karovel::testing::ReadFile(untouched), before);
}

const auto Build = [](const Args& a) { return RunBuild(a); };

INSTANTIATE_TEST_SUITE_P(
    Commands, OutputChecks,
    ::testing::Values(
        OutputCase{"BuildOverItsMapFile", Build, {"-o", "map.gmap", "map.gmap"}, "map.gmap"},
        OutputCase{"BuildOverAPicture", Build, {"-o", "pic.ppm", "map.gmap"}, "pic.ppm"},
        OutputCase{"BuildThroughALink", Build, {"-o", "link.gmap", "map.gmap"}, "map.gmap"},
        OutputCase{"BuildIntoAFolder", Build, {"-o", "sub", "map.gmap"}, "sub"},
        OutputCase{"ImageOverItsPicture", RunImage, {"pic.ppm", "--ppm", "pic.ppm"}, "pic.ppm"}
#ifdef KAROVEL_HAS_GDAL
        ,
        OutputCase{"WarpOverAPicture", RunWarp, {"-o", "pic.ppm", "map.gmap"}, "pic.ppm"},
        OutputCase{"WarpOverItsPicture",
                   RunWarp,
                   {"--force", "-o", "pic-north-up.tif", "map.gmap"},
                   "pic-north-up.tif"},
        OutputCase{"WarpIntoNoFolder", RunWarp, {"-o", "none/x.gmap", "map.gmap"}, "none/x.gmap"},
        OutputCase{"GeorefOverItsPicture", RunGeoref, {"-o", "plain.png", "plain.png"}, "plain.png"},
        OutputCase{"GeorefOverItsWorldFile", RunGeoref, {"-o", "turned.pgw", "turned.png"}, "turned.pgw"},
        OutputCase{"GeorefOverItsWarp",
                   RunGeoref,
                   {"--force", "-o", "turned-north-up.tif", "turned.png"},
                   "turned-north-up.tif"},
        OutputCase{"GeorefOverItsNewWarp",
                   RunGeoref,
                   {"-o", "sub/../turned-north-up.tif", "turned.png"},
                   "sub/../turned-north-up.tif"},
        OutputCase{"GeorefIntoNoFolder", RunGeoref, {"-o", "none/g.gmap", "turned.png"}, "none/g.gmap"},
        OutputCase{"GridOverItsPicture",
                   RunGrid,
                   {"--crs", "EPSG:4326", "--interval", "1", "--point", "1,1,8,47", "--point", "9,1,9,47",
                    "-o", "plain.png", "plain.png"},
                   "plain.png"}
#endif
        ),
    [](const auto& info) { return std::string(info.param.name); });

// A write that fails part way is said as any error is, naming the file; the previous file stays.
TEST_F(OutputChecks, AFullDiskNamesTheFile) {
  const std::string out = dir.File("out.rmp");
  karovel::testing::WriteTextFile(out, "before");
  Outcome run;
  {
    const karovel::testing::DiskFullAfter full(1000);
    run = RunCaptured(RunBuild, {"-o", out, dir.File("map.gmap")});
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(out), std::string::npos) << run.err;
  EXPECT_EQ(karovel::testing::ReadTextFile(out), "before");
}

#ifdef KAROVEL_HAS_GDAL
// When the map file, the last step, cannot be written, the pictures the run made go too.
TEST_F(OutputChecks, AWarpWhoseMapFileFailsLeavesNoPicture) {
  const size_t files = karovel::testing::FilesIn(dir.path());
  beforeAtomicRename = [](const std::string& temporary) {
    if (temporary.find(".gmap") != std::string::npos) throw PlatformError("the disk is full");
  };
  const Outcome run = RunCaptured(RunWarp, {"-o", dir.File("out.gmap"), dir.File("map.gmap")});
  beforeAtomicRename = nullptr;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(karovel::testing::FilesIn(dir.path()), files) << run.err;
}
#endif

}  // namespace
}  // namespace karovel::tools
