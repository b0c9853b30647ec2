// Which changes of the maps count as unsaved work.
#include "mapfiles/unsaved_maps.h"

#include <gtest/gtest.h>

#include <functional>

#include "catalogue/calibration.h"
#include "tests/mapfiles/mapfiles_fixture.h"

namespace karovel::mapfiles {
namespace {

using catalogue::MapCatalogue;

// One case: a label that becomes the test name, an edit applied to the fixture, and whether
// HasUnsavedMaps must report unsaved work after that edit.
struct Change {
  const char* what;
  std::function<void(MapFilesFixture&)> make;
  bool unsaved;
};

// Each case gets a fresh fixture, so every edit starts from the same two-map state that SetUp
// recorded in saved.
class UnsavedMapsTest : public ::testing::TestWithParam<Change>, public MapFilesFixture {
 protected:
  // Two maps, the first calibrated from two points, as they stood at the last save.
  void SetUp() override {
    for (const char* name : {"one", "two"})
      ASSERT_TRUE(
          catalogue::AddMap(catalogue, host, messages, Picture(std::string(name) + ".ppm"), name, ""));
    // Two active points with distinct pixels and coordinates on map 0 give Calibrate enough to
    // work from; the assertion below stops the test if it did not calibrate.
    catalogue.points[0][0] = {1, 2, 46.9, 8.1, true};
    catalogue.points[0][1] = {30, 25, 46.8, 8.2, true};
    catalogue::Calibrate(catalogue, 0, messages);
    ASSERT_TRUE(catalogue.entries[0].calibrated);
    // The snapshot is taken after calibrating, so the calibration is part of the baseline and only
    // later edits can differ from it.
    saved = SavedForm(catalogue);
  }
  std::string saved;
};

// The first ten edits change what a map file holds and must count as unsaved; the last three must
// not, including ClearCatalogue, which the test expects to report nothing unsaved.
const Change changes[] = {
    {"PointMoved", [](MapFilesFixture& f) { f.catalogue.points[1][0].pixelX = 7; }, true},
    {"LatitudeTyped", [](MapFilesFixture& f) { f.catalogue.points[0][1].latitude = 46.75; }, true},
    {"LongitudeTyped", [](MapFilesFixture& f) { f.catalogue.points[0][1].longitude = -8.2; }, true},
    {"PointLeftOut", [](MapFilesFixture& f) { f.catalogue.points[0][0].active = false; }, true},
    {"Calibrated", [](MapFilesFixture& f) { f.catalogue.entries[1] = f.catalogue.entries[0]; }, true},
    {"Uncalibrated", [](MapFilesFixture& f) { catalogue::Uncalibrate(f.catalogue, 1); }, true},
    {"Renamed", [](MapFilesFixture& f) { f.catalogue.grid1.SetCell(2, catalogue::ColName, "renamed"); },
     true},
    {"PictureReplaced",
     [](MapFilesFixture& f) { f.catalogue.SetPicture(1, f.Picture("north-up.ppm"), 40, 30); }, true},
    {"MapAdded",
     [](MapFilesFixture& f) {
       // The result of AddMap is not checked here; only the catalogue change it makes is compared
       // against saved.
       catalogue::AddMap(f.catalogue, f.host, f.messages, f.Picture("3.ppm"), "3", "");
     },
     true},
    {"MapRemoved", [](MapFilesFixture& f) { catalogue::RemoveMap(f.catalogue, 2); }, true},
    // What a map file does not hold, and the echo of a value written back as it was.
    {"OtherMapSelected", [](MapFilesFixture& f) { f.catalogue.selectedMap = 1; }, false},
    {"SameValueWrittenBack",
     [](MapFilesFixture& f) { f.catalogue.points[0][0].latitude = f.catalogue.points[0][0].latitude; },
     false},
    {"AllRemoved", [](MapFilesFixture& f) { catalogue::ClearCatalogue(f.catalogue); }, false},
};

TEST_P(UnsavedMapsTest, ChangeCountsAsUnsavedWhenAMapFileHoldsIt) {
  // Without an edit the catalogue must match saved, so any difference found afterwards comes from
  // the case's make.
  ASSERT_FALSE(HasUnsavedMaps(catalogue, saved));
  // make takes the fixture itself through its MapFilesFixture base, so it edits the same catalogue
  // that SetUp saved.
  GetParam().make(*this);
  EXPECT_EQ(HasUnsavedMaps(catalogue, saved), GetParam().unsaved);
}

// The name lambda turns each label into the test's suffix, for example
// Changes/UnsavedMapsTest.ChangeCountsAsUnsavedWhenAMapFileHoldsIt/PointMoved, so labels must be
// unique and valid as gtest names.
INSTANTIATE_TEST_SUITE_P(Changes, UnsavedMapsTest, ::testing::ValuesIn(changes),
                         [](const ::testing::TestParamInfo<Change>& info) { return info.param.what; });

}  // namespace
}  // namespace karovel::mapfiles
