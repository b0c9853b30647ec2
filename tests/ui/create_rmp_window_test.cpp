// "Create RMP" driven through the window: the dialog, the calibration check, the row selections and the
// progress, and the same bytes as karovel-rmp.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "image/image_loader.h"
#include "mapfiles/map_file.h"
#include "rmp/build_rmp.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "tools/commands.h"

namespace karovel::testing {
namespace {

using Message = RecordingMessageSink::Message;
namespace fs = std::filesystem;

// A calibrated record for a .gmap file: the map's top-left corner at (lon, lat), 0.0001 degree a pixel.
std::string Record(const std::string& image, const std::string& name, double lon, double lat) {
  return "Path=" + image + "\r\nWexaname=" + name + "\r\nCalib=1\r\n" + mapfiles::RealText(lon) + " " +
         mapfiles::RealText(lat) + " " + mapfiles::RealText(0.0001) + " " + mapfiles::RealText(-0.0001) +
         "\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n";
}

class CreateRmpTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Show();
    // Record every progress update on the way to the bar.
    auto toBar = form->progress.show;
    form->progress.show = [this, toBar](int32_t percent, bool visible) {
      progressLog.push_back({percent, visible});
      if (toBar) toBar(percent, visible);
    };
    form->document.OnDecoding([this](const std::string&) { ++loads; });
  }

  // n calibrated maps of width x height read from one .gmap file, as Import Map(s) reads them.
  std::string ImportCalibrated(int n, int width = 300, int height = 200) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      const std::string image = dir.File("map" + std::to_string(i) + ".bmp");
      WriteBmpFile(image, width + i, height, uint32_t(i + 1));
      text += Record(image, "map" + std::to_string(i), 8 + 0.05 * i, 47 - 0.01 * i);
    }
    const std::string gmap = dir.File("maps.gmap");
    WriteTextFile(gmap, text);
    openDialog.answers.push_back({gmap});
    form->menu.ImportMaps1->trigger();
    FinishJob();
    EXPECT_EQ(form->document.catalogue.mapCount, n);
    return gmap;
  }

  bool CreateRmp(const std::string& path) {
    saveDialog.answers.push_back({path});
    progressLog.clear();
    loads = 0;
    form->menu.Action1->trigger();
    FinishJob();
    return fs::exists(path);
  }

  // The visible values the bar showed, in order.
  std::vector<int> VisibleValues() const {
    std::vector<int> values;
    for (const auto& [percent, visible] : progressLog)
      if (visible) values.push_back(percent);
    return values;
  }

  TempDir dir;
  std::vector<std::pair<int32_t, bool>> progressLog;
  int loads = 0;
};

TEST_F(CreateRmpTest, NoMapsStillAsksAndWritesTheEmptyFile) {
  const std::string out = dir.File("empty");  // typed without extension
  ASSERT_TRUE(CreateRmp(out + ".rmp"));
  ASSERT_EQ(saveDialog.opened.size(), 1u);
  EXPECT_EQ(saveDialog.opened[0].filter, "RMP map (*.rmp)|*.rmp");
  EXPECT_EQ(saveDialog.opened[0].defaultExtension, "*.rmp");
  EXPECT_EQ(saveDialog.opened[0].fileName, "");
  EXPECT_EQ(saveDialog.opened[0].initialDir, "");
  EXPECT_EQ(fs::file_size(out + ".rmp"), 1865u);
  EXPECT_TRUE(messages.messages.empty());
  ASSERT_FALSE(progressLog.empty());
  EXPECT_EQ(progressLog.front(), (std::pair<int32_t, bool>{5, true}));
  EXPECT_EQ(progressLog.back(), (std::pair<int32_t, bool>{5, false}));
  EXPECT_EQ(form->mapList->Widgets().StringGrid1->Row(), 1);

  // A name typed without extension gets ".rmp"; the folder opens the next dialog.
  ASSERT_TRUE(CreateRmp(dir.File("plain")) || fs::exists(dir.File("plain.rmp")));
  EXPECT_TRUE(fs::exists(dir.File("plain.rmp")));
  EXPECT_EQ(form->state.rmpFileName, dir.File("plain.rmp"));
  EXPECT_EQ(form->state.lastRmpDir, dir.path());
  EXPECT_EQ(saveDialog.opened.back().initialDir, dir.path());
}

TEST_F(CreateRmpTest, CancelChangesNothing) {
  ImportCalibrated(1);
  saveDialog.answers.push_back({});
  progressLog.clear();
  form->menu.Action1->trigger();
  FinishJob();
  EXPECT_TRUE(form->state.rmpFileName.empty());
  EXPECT_TRUE(form->state.lastRmpDir.empty());
  EXPECT_TRUE(progressLog.empty());
  EXPECT_TRUE(messages.messages.empty());
}

class CreateRmpRCellTest : public CreateRmpTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CreateRmpRCellTest, AnythingButYRefusesAndWritesNothing) {
  ImportCalibrated(3);
  form->document.catalogue.grid1.SetCell(2, catalogue::ColR, GetParam());
  form->document.catalogue.grid1.SetCell(3, catalogue::ColR, "N");  // never looked at: one message only
  const std::string out = dir.File("refused.rmp");
  EXPECT_FALSE(CreateRmp(out));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], (Message{"All maps should be calibrated", "Error"}));
  // The dialog came first: the choice is remembered.
  EXPECT_EQ(form->state.rmpFileName, out);
  EXPECT_EQ(form->state.lastRmpDir, dir.path());
  EXPECT_TRUE(progressLog.empty());
  EXPECT_EQ(loads, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, CreateRmpRCellTest, ::testing::Values("N", "", " ", "y"));

TEST_F(CreateRmpTest, OneMapRisesFromFiveToAHundred) {
  ImportCalibrated(1, 600, 300);
  ASSERT_TRUE(CreateRmp(dir.File("one.rmp")));
  ASSERT_GE(progressLog.size(), 3u);
  EXPECT_EQ(progressLog.front(), (std::pair<int32_t, bool>{5, true}));
  EXPECT_EQ(progressLog.back(), (std::pair<int32_t, bool>{5, false}));
  EXPECT_FALSE(form->frame.SCProgress1->isVisible());
  // After the image has loaded (the loader hides the bar at its end) the bar rises from 5 to 100.
  auto loaded =
      std::find_if(progressLog.rbegin() + 1, progressLog.rend(), [](const auto& p) { return !p.second; });
  ASSERT_NE(loaded, progressLog.rend());
  std::vector<int> tiles;
  for (auto it = loaded.base(); it + 1 < progressLog.end(); ++it) {
    EXPECT_TRUE(it->second);
    tiles.push_back(it->first);
  }
  ASSERT_FALSE(tiles.empty());
  EXPECT_EQ(tiles.front(), 5);
  EXPECT_EQ(tiles.back(), 100);
  EXPECT_TRUE(std::is_sorted(tiles.begin(), tiles.end())) << ::testing::PrintToString(tiles);
}

// The build decodes in its own memory; the window then shows the last map, decoded once for the view.
TEST_F(CreateRmpTest, TheLastMapIsShownAfterwards) {
  ImportCalibrated(2);
  form->mapList->Widgets().StringGrid1->SetRow(1);
  FinishJob();
  ASSERT_EQ(form->document.catalogue.selectedMap, 0);
  const std::string before = mapfiles::MapFileText(form->document.catalogue, 1, 2);
  ASSERT_TRUE(CreateRmp(dir.File("two.rmp")));
  EXPECT_EQ(loads, 1);
  // Afterwards: row N current, its image in the working bitmap, the catalogue as it was.
  EXPECT_EQ(form->mapList->Widgets().StringGrid1->Row(), 2);
  EXPECT_EQ(form->document.catalogue.selectedMap, 1);
  EXPECT_EQ(form->document.imageHost.workingBitmap->width, 301);
  EXPECT_EQ(mapfiles::MapFileText(form->document.catalogue, 1, 2), before);
  EXPECT_TRUE(form->frame.JobLine1->isVisible());  // what was written, still said after that load
}

TEST_F(CreateRmpTest, TwentyMapsStepByFive) {
  ImportCalibrated(20, 100, 100);
  ASSERT_TRUE(CreateRmp(dir.File("twenty.rmp")));
  const std::vector<int> values = VisibleValues();
  // The first map's tiles take the bar to 10; the whole-build value after it is 5 again.
  auto ten = std::find(values.begin(), values.end(), 10);
  ASSERT_NE(ten, values.end());
  EXPECT_NE(std::find(ten, values.end(), 5), values.end());
  EXPECT_EQ(values.back(), 100);
  EXPECT_EQ(progressLog.back(), (std::pair<int32_t, bool>{5, false}));
}

TEST_F(CreateRmpTest, AnImageThatFailsToLoadStopsTheBuild) {
  ImportCalibrated(2);
  const std::string out = dir.File("old.rmp");
  WriteTextFile(out, "previous file");
  fs::remove(dir.File("map1.bmp"));
  EXPECT_TRUE(CreateRmp(out));
  EXPECT_EQ(ReadTextFile(out), "previous file");  // untouched
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[0], (Message{"Cannot load image\r\nmap1.bmp", "Error"}));
  EXPECT_EQ(messages.messages[1],
            (Message{"The image of map \"map1\" could not be loaded, so the RMP file " + out +
                         " was not written (an existing file of that name was "
                         "left as it was)",
                     "Error"}));
  EXPECT_EQ(progressLog.back(), (std::pair<int32_t, bool>{5, false}));
}

TEST_F(CreateRmpTest, TheSameBytesAsKarovelRmpBuild) {
  const std::string gmap = ImportCalibrated(3, 700, 300);
  const std::string window = dir.File("window.rmp"), tool = dir.File("tool.rmp");
  WriteTextFile(window, "replaced in one write");
  ASSERT_TRUE(CreateRmp(window));
  ASSERT_EQ(tools::RunBuild({"-o", tool, gmap}), 0);
  EXPECT_EQ(ReadFile(window), ReadFile(tool));
}

// The maps not on screen are read from their files by rows (JPEG and PNG here), the one on screen is
// tiled from the working bitmap: the bytes are those of the tool and of a build from whole pictures.
TEST_F(CreateRmpTest, MapsReadByRowsGiveTheBytesOfWholePictures) {
  const std::string jpeg = dir.File("photo.jpg"), png = dir.File("plan.png"), bmp = dir.File("sheet.bmp");
  WriteFile(jpeg, EncodeJpeg(PatternImage(700, 530, 4)));
  WriteFile(png, EncodePng(PatternImage(520, 610, 5)));
  WriteBmpFile(bmp, 300, 200, 6);
  const std::string gmap = dir.File("maps.gmap");
  WriteTextFile(gmap, Record(jpeg, "photo", 8.0, 47.0) + Record(png, "plan", 8.1, 47.0) +
                          Record(bmp, "sheet", 8.2, 47.0));
  openDialog.answers.push_back({gmap});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  ASSERT_EQ(form->document.catalogue.mapCount, 3);
  form->mapList->Widgets().StringGrid1->SetRow(3);
  FinishJob();
  ASSERT_EQ(form->document.catalogue.selectedMap, 2);

  const std::string window = dir.File("window.rmp"), tool = dir.File("tool.rmp"),
                    whole = dir.File("whole.rmp");
  ASSERT_TRUE(CreateRmp(window));
  EXPECT_EQ(loads, 0);  // the last map was on screen already; the window decoded nothing
  EXPECT_TRUE(messages.messages.empty());
  ASSERT_EQ(tools::RunBuild({"-o", tool, gmap}), 0);
  EXPECT_TRUE(ReadFile(window) == ReadFile(tool));

  image::ImageHost host;
  RecordingMessageSink quiet;
  host.messages = &quiet;
  Progress progress;
  const catalogue::MapCatalogue& c = form->document.catalogue;
  ASSERT_TRUE(rmp::BuildRmp(c, whole, quiet, progress,
                            [&](int i, const image::RowsDecodedFn&) -> const image::WorkingBitmap* {
                              if (i >= c.mapCount || !image::LoadWorkingImage(host, c.ImagePath(i)))
                                return nullptr;
                              return host.workingBitmap.get();
                            }));
  EXPECT_TRUE(ReadFile(window) == ReadFile(whole));
}

// RMP Options through its dialog: Create RMP builds what karovel-rmp build does with the same options,
// and a new window (the next run) builds so again.
TEST_F(CreateRmpTest, RmpOptionsReachTheBuildAndAreKeptForTheNextRun) {
  const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp"), gmap = dir.File("sheets.gmap");
  WriteBmpFile(a, 300, 200, 1);
  WriteBmpFile(b, 300, 200, 2);
  // Two sheets that overlap a little, so that joining them makes one layer.
  WriteTextFile(gmap, Record(a, "a", 8.0, 47.0) + Record(b, "b", 8.025, 47.0));
  const std::string tool = dir.File("tool.rmp");
  ASSERT_EQ(tools::RunBuild({"-o", tool, "--join", "--overviews", "2", "--fill", "#12a4ff", "--quality", "40",
                             "--product", "Sheets", gmap}),
            0);
  bool chosen = false, mnemonicsWork = true;
  QTimer::singleShot(0, [&chosen, &mnemonicsWork] {
    QWidget* dialog = QApplication::activeModalWidget();
    // A label shows its "&" unless it has a buddy the mnemonic goes to.
    for (const QLabel* label : dialog ? dialog->findChildren<QLabel*>() : QList<QLabel*>())
      if (label->text().contains(QLatin1Char('&'))) mnemonicsWork = mnemonicsWork && label->buddy();
    auto* join = dialog ? dialog->findChild<QCheckBox*>(QStringLiteral("JoinMaps")) : nullptr;
    auto* overviews = dialog ? dialog->findChild<QSpinBox*>(QStringLiteral("Overviews")) : nullptr;
    auto* fill = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("FillColour")) : nullptr;
    auto* quality = dialog ? dialog->findChild<QSpinBox*>(QStringLiteral("Quality")) : nullptr;
    auto* product = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("Product")) : nullptr;
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
    if (join && overviews && fill && quality && product && buttons) {
      QTest::keyClicks(product, QStringLiteral("Sheets"));
      join->setChecked(true);
      overviews->setValue(2);
      quality->setValue(40);
      fill->lineEdit()->selectAll();
      QTest::keyClicks(fill->lineEdit(), QStringLiteral("#12a4f"));
      const bool partOfAColour = !buttons->button(QDialogButtonBox::Ok)->isEnabled();
      QTest::keyClicks(fill->lineEdit(), QStringLiteral("f"));
      buttons->button(QDialogButtonBox::Ok)->click();
      chosen = partOfAColour;
    }
    if (dialog && dialog->isVisible()) dialog->close();  // never left waiting
  });
  form->menu.RmpOptions1->trigger();
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(mnemonicsWork);

  for (const std::string run : {"first", "next"}) {
    openDialog.answers.push_back({gmap});
    form->menu.ImportMaps1->trigger();
    FinishJob();
    const std::string window = dir.File(run + ".rmp");
    ASSERT_TRUE(CreateRmp(window));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(ReadFile(window) == ReadFile(tool)) << run;
    form.reset();
    nextRun = true;
    SetUp();  // a new window, as at the next start
  }
}

// Create RMP never writes over a picture a map shows, whatever it is called.
TEST_F(CreateRmpTest, NeverWritesOverAMapsPicture) {
  const std::string picture = dir.File("scan.rmp"), gmap = dir.File("scan.gmap");
  WriteBmpFile(picture, 300, 200, 1);
  WriteTextFile(gmap, Record(picture, "scan", 8.0, 47.0));
  openDialog.answers.push_back({gmap});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  const auto before = ReadFile(picture);
  CreateRmp(picture);
  EXPECT_TRUE(ReadFile(picture) == before);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].caption, "Error");
}

}  // namespace
}  // namespace karovel::testing
