/*
 * Runs maps --residuals on a file holding a calibrated record and an uncalibrated one, then checks
 * the tab-separated residual table. In builds without GDAL, a second test checks that warp and
 * georef fail with status 1 and say they were not built.
 */
#include <gtest/gtest.h>

#include "tests/mapfiles/mapfiles_fixture.h"
#include "tests/tools/command_outcome.h"

namespace karovel::tools {
namespace {

class MapsResidualsCommandTest : public ::testing::Test, public mapfiles::MapFilesFixture {};

// The slightly rotated map of the residual worked example (5 pixels off on each axis at every point,
// which the warp's fit places exactly, so that fit is measured), then an uncalibrated map, which prints
// nothing.
TEST_F(MapsResidualsCommandTest, OneLinePerActivePointThenTheRms) {
  const std::string picture = Picture("tilted.ppm", 8, 8);
  const std::string gmap =
      Text("tilted.gmap", "Path=" + picture +
                              "\r\nWexaname=tilted\r\nCalib=1\r\n"
                              " 3.00045000000000E+0001  5.00055000000000E+0001  1.00000000000000E-0003 "
                              "-1.00000000000000E-0003\r\n"
                              "0 0 50.00000000 30.00000000 1\r\n"
                              "1000 0 50.01000000 31.00000000 1\r\n"
                              "0 1000 49.00000000 30.01000000 1\r\n"
                              "1000 1000 49.01000000 31.01000000 1\r\n"
                              "7 7 12.00000000 13.00000000 0\r\n"
                              "Path=" +
                              picture +
                              "\r\nWexaname=raw\r\nCalib=0\r\n"
                              "0 0 50.00000000 30.00000000 1\r\n"
                              "1000 0 50.01000000 31.00000000 1\r\n"
                              "0 0  0.00000000  0.00000000 0\r\n0 0  0.00000000  0.00000000 0\r\n"
                              "0 0  0.00000000  0.00000000 0\r\n");
  const Outcome run = RunCaptured(RunMaps, {"--residuals", gmap});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Each line gives the map name, the point number and three values to two decimals; the last line
  // gives "rms" and two values. Four active points make four lines.
  EXPECT_EQ(run.out,
            "tilted\t1\t0.00\t0.00\t0.00\n"
            "tilted\t2\t0.00\t0.00\t0.00\n"
            "tilted\t3\t0.00\t0.00\t0.00\n"
            "tilted\t4\t0.00\t0.00\t0.00\n"
            "tilted\trms\t0.00\t0.00\n");
}

#ifndef KAROVEL_HAS_GDAL
TEST(GdalCommands, SayTheyAreNotBuilt) {
  for (auto command : {RunWarp, RunGeoref}) {
    // Both commands get the same operands, and neither reads them.
    const Outcome run = RunCaptured(command, {"-o", "out.gmap", "in.gmap"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("command is not built (this build has no GDAL)"), std::string::npos) << run.err;
  }
}
#endif

}  // namespace
}  // namespace karovel::tools
