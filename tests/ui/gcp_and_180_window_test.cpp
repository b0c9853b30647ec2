// The window's georeferencing of pictures placed by GCPs, turned OziExplorer scans and maps across
// longitude 180, offscreen.
#ifdef KAROVEL_HAS_GDAL
#include <cmath>
#include <deque>
#include <filesystem>
#include <set>

#include "georef/gcp_fit.h"
#include "georef/map_limits.h"
#include "georef/warp_map.h"
#include "rmp/map_parts.h"
#include "tests/georef/georef_fixture.h"
#include "tests/support/ozi_map_text.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"

namespace karovel::testing {
namespace {

class GcpAnd180WindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    form->questions.systemQuestion = &systemQuestion;
    form->questions.transformQuestion = &transformQuestion;
    Show();
  }
  void TearDown() override {
    if (form) form->hide();
    WindowTest::TearDown();
  }
  TempDir dir;
  ui::ScriptedSystemQuestion systemQuestion;
  ui::ScriptedChoiceQuestion transformQuestion;
};

// A picture placed by GCPs is asked how it is warped, the last answer offered first (also in the next
// run); the import then says the fit of the transform taken.
TEST_F(GcpAnd180WindowTest, AGcpPictureIsWarpedByTheChosenTransformAndItsFitIsSaid) {
  const std::string sheet = dir.File("sheet.tif");
  georef::testing::WriteGeoTiffWithGcps(sheet, PatternImage(120, 80), {11.5, 1e-4, 0, 48.5, 0, -1e-4},
                                        "EPSG:4326");
  const size_t poly1 = size_t(georef::GcpTransform::Poly1);
  transformQuestion.answers = {poly1, std::nullopt};
  for (int run = 0; run < 2; ++run) {
    openDialog.answers.push_back({sheet});
    form->menu.ImportGeoreferenced1->trigger();
    FinishJob();
  }
  ASSERT_EQ(transformQuestion.asked.size(), 2u);
  EXPECT_EQ(transformQuestion.asked[0].offered, size_t(georef::GcpTransform::Auto));
  EXPECT_NE(transformQuestion.asked[0].text.find("sheet.tif"), std::string::npos);
  EXPECT_EQ(transformQuestion.asked[1].offered, poly1);
  ASSERT_EQ(form->document.catalogue.mapCount, 1);  // the second import was cancelled
  ASSERT_EQ(messages.messages.size(), 1u);
  const std::string& said = messages.messages[0].text;
  EXPECT_NE(said.find("sheet: " + georef::GcpTransformText(georef::GcpTransform::Poly1) + ": "),
            std::string::npos)
      << said;
}

// An OziExplorer file of a turned scan, whose corner lines miss its Point lines, is placed by its Point
// lines through the georeferenced import, and the window says why.
TEST_F(GcpAnd180WindowTest, ATurnedOziScanIsPlacedByItsPointLinesAndTheWindowSaysSo) {
  constexpr int Width = 300, Height = 200;
  const double c = std::cos(1.5 * M_PI / 180), s = std::sin(1.5 * M_PI / 180);
  const std::array<double, 6> gt = {24.7, 1e-4 * c, 1e-4 * s, 59.4, 5e-5 * s, -5e-5 * c};
  auto at = [&](double x, double y) {
    return std::array<double, 2>{gt[0] + x * gt[1] + y * gt[2], gt[3] + x * gt[4] + y * gt[5]};
  };
  const std::string picture = dir.File("scan.png"), file = dir.File("scan.map");
  WriteFile(picture, EncodePng(PatternImage(Width, Height)));
  WriteTextFile(file, OziMapText("scan.png", Width, Height, OziSystem(), gt,
                                 {at(0, 0), at(Width, 0), at(Width, Height), at(0, Height)}));
  openDialog.answers.push_back({file});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].caption, "Warning");
  EXPECT_NE(messages.messages[0].text.find(file), std::string::npos) << messages.messages[0].text;
  ASSERT_EQ(form->document.catalogue.mapCount, 1);
  EXPECT_EQ(form->document.catalogue.ImagePath(0), georef::NorthUpPath(picture));
}

// A calibrated map across longitude 180 is warped into two maps, west and east of the line, that span
// the longitudes of Create RMP's two parts of it, under the same names.
TEST_F(GcpAnd180WindowTest, AMapAcross180IsWarpedIntoThePartsCreateRmpWrites) {
  constexpr int Width = 400, Height = 200;
  constexpr double Step = 1e-4, West = 179.98, North = -17;
  const std::string picture = dir.File("sheet.png");
  WriteFile(picture, EncodePng(PatternImage(Width, Height)));
  openDialog.answers.push_back({picture});
  form->menu.ImportImages1->trigger();
  FinishJob();
  ASSERT_EQ(form->document.catalogue.mapCount, 1);
  catalogue::MapCatalogue& maps = form->document.catalogue;
  const int pixels[4][2] = {{40, 40}, {40, 160}, {360, 40}, {360, 160}};
  for (size_t k = 0; k < 4; ++k) {
    const double lon = West + (pixels[k][0] + 0.5) * Step;
    maps.points[0][k] = {pixels[k][0], pixels[k][1], North - (pixels[k][1] + 0.5) * Step,
                         lon > 180 ? lon - 360 : lon, true};
  }
  catalogue::MapEntry& entry = maps.entries[0];
  entry.originLon = West, entry.originLat = North;  // the corner of pixel 0, as Calibrate sets it
  entry.lonPerPixel = Step, entry.latPerPixel = -Step, entry.calibrated = true;
  maps.SetMarkedCalibrated(0, true);
  const std::string scanName = maps.Name(0);
  const catalogue::MapPoints scanPoints = maps.points[0];
  const std::unique_ptr<rmp::PartedCatalogue> parts = rmp::SplitAt180(maps);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->catalogue.mapCount, 2);

  form->menu.WarpNorthUp1->trigger();
  FinishJob();
  EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  ASSERT_EQ(maps.mapCount, 2);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const catalogue::MapEntry& warped = maps.entries[size_t(k)];
    const catalogue::MapEntry& part = parts->catalogue.entries[size_t(k)];
    EXPECT_EQ(maps.Name(k), parts->catalogue.Name(k));
    EXPECT_EQ(maps.ImagePath(k),
              georef::HalfPath(georef::NorthUpPath(picture), georef::SideOf180(size_t(k))));
    EXPECT_EQ(maps.grid1.Cell(k + 1, catalogue::ColR), "Y");
    EXPECT_NEAR(warped.originLon, part.originLon, Step);
    EXPECT_NEAR(warped.originLon + warped.imageWidth * warped.lonPerPixel,
                part.originLon + part.imageWidth * part.lonPerPixel, Step);
  }

  // Undo gives back the one map as it was, redo the two halves.
  const std::array<std::string, 2> names = {maps.Name(0), maps.Name(1)};
  const std::array<std::string, 2> halves = {maps.ImagePath(0), maps.ImagePath(1)};
  form->menu.UndoPoints1->trigger();
  FinishJob();
  ASSERT_EQ(maps.mapCount, 1);
  EXPECT_EQ(maps.Name(0), scanName);
  EXPECT_EQ(maps.ImagePath(0), picture);
  EXPECT_TRUE(catalogue::SamePoints(maps.points[0], scanPoints));
  form->menu.RedoPoints1->trigger();
  FinishJob();
  ASSERT_EQ(maps.mapCount, 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(maps.Name(k), names[size_t(k)]);
    EXPECT_EQ(maps.ImagePath(k), halves[size_t(k)]);
  }
}

// A sheet across longitude 180 replaces each existing half's picture only when the user says so. A cancel
// keeps the maps of the files imported before it and says how many; the pictures the cancelled file was
// to replace are as they were, and nothing it wrote is left.
TEST_F(GcpAnd180WindowTest, AnImportAcross180AsksBeforeReplacingAndACancelKeepsWhatWasDone) {
  const std::string sheet = dir.File("sheet.tif"), first = dir.File("first.tif");
  const std::array<double, 6> across = {179.98, 1e-4, 0, -17, 0, -1e-4}, plain = {10, 1e-4, 0, 47, 0, -1e-4};
  georef::testing::WriteWithGdal(sheet, "GTiff", PatternImage(400, 200), across.data(), "EPSG:4326");
  georef::testing::WriteWithGdal(first, "GTiff", PatternImage(100, 80), plain.data(), "EPSG:4326");
  for (size_t k = 0; k < 2; ++k)
    WriteTextFile(georef::HalfPath(georef::NorthUpPath(sheet), georef::SideOf180(k)), georef::SideOf180(k));
  const auto listing = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.insert(entry.path().string());
    return names;
  };
  std::set<std::string> files = listing();
  transformQuestion.answers = {size_t(0), size_t(0)};  // replace both
  form->importer->importingFile = [&](const std::string& path) {
    if (path == sheet) form->jobs->Cancel();
  };
  openDialog.answers.push_back({first, sheet});
  form->menu.ImportGeoreferenced1->trigger();
  FinishJob();
  EXPECT_EQ(transformQuestion.asked.size(), 2u);
  ASSERT_EQ(form->document.catalogue.mapCount, 1);
  EXPECT_NE(form->frame.JobLine1->toolTip().toStdString().find("1 map"), std::string::npos);
  for (size_t k = 0; k < 2; ++k)
    EXPECT_EQ(ReadTextFile(georef::HalfPath(georef::NorthUpPath(sheet), georef::SideOf180(k))),
              georef::SideOf180(k));
  files.insert(form->document.catalogue.ImagePath(0));
  EXPECT_EQ(listing(), files);
}

}  // namespace
}  // namespace karovel::testing
#endif
