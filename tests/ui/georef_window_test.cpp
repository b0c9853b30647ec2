// The point panel's residual line and File > Map's two georeferencing commands, offscreen.
#include <QTest>
#include <cmath>
#include <filesystem>
#include <functional>

#include "catalogue/residuals.h"
#include "mapfiles/ozi_import.h"
#include "tests/support/image_writers.h"
#include "tests/support/ozi_map_text.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#ifdef KAROVEL_HAS_GDAL
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include "app/grid_coordinates_dialog.h"
#include "base/file_io.h"
#include "catalogue/coordinate_format.h"
#include "georef/coordinate_system.h"
#include "georef/warp_map.h"
#include "tests/georef/georef_fixture.h"
#include "tests/ui/geotiff_picture.h"
#endif

namespace karovel::testing {
namespace {

class GeorefWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    form->questions.systemQuestion = &systemQuestion;
#ifdef KAROVEL_HAS_GDAL
    form->questions.bandQuestion = &bandQuestion;
#endif
    Show();
  }
  void TearDown() override {
    if (form) form->hide();
    WindowTest::TearDown();
  }
  // A map whose four points were placed on a picture turned by 3 degrees: the per-axis fit misses
  // them by several pixels. Its row is current and shown.
  void AddTiltedMap() {
    picture = dir.File("tilted.png");
    WriteFile(picture, EncodePng(PatternImage(240, 180)));
    openDialog.answers.push_back({picture});
    form->menu.ImportImages1->trigger();
    FinishJob();
    ASSERT_EQ(form->document.catalogue.mapCount, 1);
    const double c = std::cos(3 * M_PI / 180), s = std::sin(3 * M_PI / 180);
    const int pixels[4][2] = {{20, 20}, {220, 20}, {20, 160}, {220, 160}};
    for (int k = 0; k < 4; ++k) {
      const double x = pixels[k][0], y = pixels[k][1];
      form->document.catalogue.points[0][size_t(k)] = {
          pixels[k][0], pixels[k][1], 48.5 - 4.5e-5 * (x * s + y * c), 11.5 + 6.8e-5 * (x * c - y * s), true};
    }
  }
  void ClickTab(int index) {
    QTabBar* tabs = form->points->Widgets().SCTabControl1->Tabs();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
  }
  // The line's text as the core wrote it, before it is broken to fit.
  std::string Residual() const {
    return form->points->Widgets().ResidualLabel->accessibleName().toStdString();
  }

  TempDir dir;
  std::string picture;
  ui::ScriptedSystemQuestion systemQuestion;
  ui::ScriptedBandQuestion bandQuestion;
};

TEST_F(GeorefWindowTest, TheResidualLineUsesFreeSpaceOfThePointPanel) {
  QWidget* panel = form->points->Widgets().SCTabControl1;
  const QRect label = form->points->Widgets().ResidualLabel->geometry();
  EXPECT_TRUE(panel->rect().contains(label));
  for (QWidget* child : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child == form->points->Widgets().ResidualLabel || !child->isVisible()) continue;
    EXPECT_FALSE(child->geometry().intersects(label)) << child->objectName().toStdString();
  }
  // The widgets of the panel keep their places.
  EXPECT_EQ(form->points->Widgets().SCButton1->geometry(), QRect(8, 232, 72, 25));
  EXPECT_EQ(form->points->Widgets().SCButton2->geometry(), QRect(104, 232, 72, 25));
  EXPECT_EQ(form->points->Widgets().SCMaskEdit2->geometry().topLeft(), QPoint(8, 182));  // wider for its text
  // Its lines fit whole, also for residuals of hundreds of pixels and kilometres (one point typed
  // 0.01 degrees off).
  AddTiltedMap();
  form->document.catalogue.points[0][2].latitude += 0.01;
  QTest::mouseClick(form->points->Widgets().SCButton1, Qt::LeftButton);
  ClickTab(2);
  ASSERT_NE(Residual().find("\n"), std::string::npos) << Residual();
  EXPECT_EQ(form->points->Widgets().ResidualLabel->toolTip(), QString()) << Residual();  // nothing cut short
  const QFontMetrics metrics(form->points->Widgets().ResidualLabel->font());
  const QStringList lines = form->points->Widgets().ResidualLabel->text().split(QLatin1Char('\n'));
  for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), label.width()) << Residual();
  EXPECT_LE(int(lines.size()) * metrics.lineSpacing(), label.height());
}

TEST_F(GeorefWindowTest, CalibrateShowsTheCurrentPointsResidualUntilRemove) {
  AddTiltedMap();
  EXPECT_EQ(Residual(), "");  // not calibrated
  QTest::mouseClick(form->points->Widgets().SCButton1, Qt::LeftButton);
  ASSERT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  EXPECT_EQ(Residual().rfind("Residual ", 0), 0u) << Residual();
  EXPECT_NE(Residual().find("\nRMS "), std::string::npos) << Residual();
  EXPECT_NE(Residual().find(": the map needs warping"), std::string::npos) << Residual();
  ClickTab(4);  // an unused point
  EXPECT_EQ(Residual(), "");
  ClickTab(1);
  EXPECT_NE(Residual(), "");
  // Unticking the point takes its line away.
  QTest::mouseClick(form->points->Widgets().SCCheckbox1, Qt::LeftButton);
  EXPECT_EQ(Residual(), "");
  QTest::mouseClick(form->points->Widgets().SCCheckbox1, Qt::LeftButton);
  EXPECT_NE(Residual(), "");
  QTest::mouseClick(form->points->Widgets().SCButton2, Qt::LeftButton);
  EXPECT_EQ(Residual(), "");
}

// On a turned map the line shows the fit of the warp, in which a point placed 3 pixels off stands out.
TEST_F(GeorefWindowTest, TheResidualLineOfATurnedMapNamesAMisplacedPoint) {
  AddTiltedMap();
  form->document.catalogue.points[0][2].pixelX += 3;
  QTest::mouseClick(form->points->Widgets().SCButton1, Qt::LeftButton);
  ClickTab(2);
  const catalogue::MapResiduals inUse =
      catalogue::ResidualsInUse(form->document.catalogue.entries[0], form->document.catalogue.points[0]);
  ASSERT_TRUE(inUse.turned);
  ASSERT_NE(catalogue::WorstPoint(inUse), nullptr);
  EXPECT_EQ(catalogue::WorstPoint(inUse)->point, 2);
  EXPECT_EQ(Residual(), catalogue::ResidualPanelText(inUse, 2, form->document.catalogue.decimalSeparator));
}

// Import Map(s) takes an OziExplorer map drawn in UTM through the georeferenced import (it would land
// off by its corners); without GDAL it refuses it by name.
TEST_F(GeorefWindowTest, ImportMapsSendsAGridOziMapToTheGeoreferencedImport) {
  const std::string sheet = dir.File("sheet.map");
  WriteFile(dir.File("sheet.png"), EncodePng(PatternImage(120, 80)));
  WriteTextFile(
      sheet,
      UtmOziMapText("sheet.png", 120, 80, {680000, 5, 0, 5375000, 0, -5},
                    {{{11.4369, 48.5023}, {11.4450, 48.5022}, {11.4449, 48.4986}, {11.4368, 48.4987}}}));
  openDialog.answers.push_back({sheet});
  form->menu.ImportMaps1->trigger();
  FinishJob();
#ifdef KAROVEL_HAS_GDAL
  EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  ASSERT_EQ(form->document.catalogue.mapCount, 1);
  EXPECT_EQ(form->document.catalogue.Name(0), "sheet");
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  EXPECT_EQ(form->mapList->Widgets().SCEdit1->text().toStdString(), dir.File("sheet-north-up.tif"));
  EXPECT_EQ(form->document.catalogue.selectedMap, 0);
#else
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text.rfind(mapfiles::NeedsGeoreferencedImportMessage(sheet, "", "")
                                                .substr(0, std::string("Map File ").size() + sheet.size()),
                                            0),
            0u);
  EXPECT_NE(messages.messages[0].text.find("Transverse Mercator"), std::string::npos);
  EXPECT_EQ(form->document.catalogue.mapCount, 0);
#endif
  EXPECT_TRUE(form->mapList->RowSelectLoads());
}

#ifdef KAROVEL_HAS_GDAL
TEST_F(GeorefWindowTest, FileMapHasTheThreeCommandsBeforeReferencePoints) {
  const QList<QAction*> items = form->menu.I1->actions();
  ASSERT_GE(items.size(), 8);
  EXPECT_EQ(items[0], form->menu.ImportMaps1);
  EXPECT_EQ(items[2], form->menu.SaveAllMaps1);
  EXPECT_EQ(items[3], form->menu.WarpNorthUp1);
  EXPECT_EQ(items[4], form->menu.ImportGeoreferenced1);
  EXPECT_EQ(items[5], form->menu.GridCoordinates1);
  EXPECT_EQ(items[6]->objectName(), QStringLiteral("FindGridCrossings1"));
  EXPECT_EQ(items[7], form->menu.ReferencePoints1);
}

// The warp asks for the map's system: latitude/longitude and the points' UTM zone, the last choice
// first; a cancelled question warps nothing, a system GDAL does not know is refused naming the map.
TEST_F(GeorefWindowTest, WarpAsksForTheMapsCoordinateSystem) {
  AddTiltedMap();
  const std::string utm = ui::UtmChoice("EPSG:32632");
  systemQuestion.answers = {utm, std::nullopt, std::string("EPSG:0")};
  form->menu.WarpNorthUp1->trigger();
  FinishJob();
  EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  EXPECT_EQ(form->document.catalogue.ImagePath(0), dir.File("tilted-north-up.tif"));
  form->document.catalogue.grid2.SetCell(1, catalogue::ColFname, picture);
  form->menu.WarpNorthUp1->trigger();
  FinishJob();
  EXPECT_EQ(form->document.catalogue.ImagePath(0), picture);
  form->menu.WarpNorthUp1->trigger();
  FinishJob();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text.rfind("Map \"tilted\" cannot be warped: ", 0), 0u);
  EXPECT_NE(messages.messages[0].text.find("EPSG:0"), std::string::npos);
  EXPECT_EQ(form->document.catalogue.ImagePath(0), picture);
  ASSERT_EQ(systemQuestion.offered.size(), 3u);
  EXPECT_EQ(systemQuestion.offered[0], ui::SystemChoices("", "EPSG:32632"));
  EXPECT_EQ(systemQuestion.offered[1].front(), utm);
  EXPECT_EQ(systemQuestion.offered[2].front(), utm);          // a cancelled question keeps the last choice
  const WindowDriver next(messages, openDialog, saveDialog);  // and the next run offers it again
  EXPECT_FALSE(next.state.lastSystemChoice.empty());
  EXPECT_EQ(next.state.lastSystemChoice, form->state.lastSystemChoice);
}

// Easting and northing typed into the dialog fill the current point's latitude and longitude, shown in
// the panel; a number that cannot be read is said and the dialog opens again with what was typed.
TEST_F(GeorefWindowTest, GridCoordinatesFillTheCurrentPoint) {
  AddTiltedMap();
  ClickTab(2);
  bool typed = false;
  std::function<void()> answer = [&] {
    auto* dialog = dynamic_cast<app::GridCoordinatesDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    if (!typed) {
      EXPECT_EQ(dialog->system->currentText(), QString::fromStdString(ui::UtmChoice("EPSG:32632")));
      QTest::keyClicks(dialog->easting, QStringLiteral("680000"));
      QTest::keyClicks(dialog->northing, QStringLiteral("5375000,5x"));
      QTimer::singleShot(0, answer);
    } else {
      EXPECT_EQ(dialog->easting->text(), QStringLiteral("680000"));
      QTest::keyClick(dialog->northing, Qt::Key_Backspace);
    }
    typed = true;
    QTest::keyClick(dialog->northing, Qt::Key_Return);
  };
  QTimer::singleShot(0, answer);
  form->menu.GridCoordinates1->trigger();
  ASSERT_TRUE(typed);
  ASSERT_EQ(messages.messages.size(), 1u);  // the unreadable northing, once
  messages.messages.clear();
  double lon = 0, lat = 0;
  std::string error;
  ASSERT_TRUE(georef::GridToLonLat("EPSG:32632", 680000, 5375000.5, lon, lat, error));
  const catalogue::ReferencePoint& p = form->document.catalogue.points[0][2];
  EXPECT_EQ(p.longitude, lon);
  EXPECT_EQ(p.latitude, lat);
  EXPECT_EQ(p.pixelX, 20);  // the pixel stays
  EXPECT_EQ(form->points->Widgets().SCMaskEdit1->text().toStdString(),
            catalogue::FormatLatitude(lat, form->points->Widgets().SCRadioGroup1->ItemIndex(),
                                      form->document.catalogue.decimalSeparator)
                .text);
  // The system used becomes the map's: the warp offers it first.
  systemQuestion.answers.push_back(std::nullopt);
  form->menu.WarpNorthUp1->trigger();
  ASSERT_EQ(systemQuestion.offered.size(), 1u);
  EXPECT_EQ(systemQuestion.offered[0].front(), ui::UtmChoice("EPSG:32632"));
}

TEST_F(GeorefWindowTest, WarpShowsTheNorthUpMapAndAsksBeforeReplacingIt) {
  AddTiltedMap();
  const catalogue::MapPoints scanPoints = form->document.catalogue.points[0];
  form->menu.WarpNorthUp1->trigger();
  // A job: the map changes when it has ended, and nothing changes the catalogue meanwhile.
  EXPECT_TRUE(form->jobs->Running());
  EXPECT_FALSE(form->mapList->Widgets().StringGrid1->isEnabled());
  EXPECT_EQ(form->document.catalogue.ImagePath(0), picture);
  FinishJob();
  EXPECT_TRUE(messages.messages.empty());
  const std::string warped = dir.File("tilted-north-up.tif");
  EXPECT_EQ(form->document.catalogue.ImagePath(0), warped);
  EXPECT_EQ(form->mapList->Widgets().SCEdit1->text().toStdString(), warped);
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  EXPECT_EQ(form->document.imageHost.workingBitmap->width, form->document.catalogue.entries[0].imageWidth);
  EXPECT_FALSE(form->frame.SCProgress1->isVisible());
  EXPECT_EQ(Residual().find("needs warping"), std::string::npos) << Residual();
  EXPECT_EQ(Residual().rfind("Residual ", 0), 0u);

  // The warp is a step: Undo takes the map back to the scan with its points, Redo to the warp.
  const catalogue::MapPoints warpedPoints = form->document.catalogue.points[0];
  form->menu.UndoPoints1->trigger();
  FinishJob();
  EXPECT_EQ(form->document.catalogue.ImagePath(0), picture);
  EXPECT_EQ(form->document.imageHost.workingBitmap->width, form->document.catalogue.entries[0].imageWidth);
  EXPECT_TRUE(catalogue::SamePoints(form->document.catalogue.points[0], scanPoints));
  form->menu.RedoPoints1->trigger();
  FinishJob();
  EXPECT_EQ(form->document.catalogue.ImagePath(0), warped);
  EXPECT_TRUE(catalogue::SamePoints(form->document.catalogue.points[0], warpedPoints));

  // Again: the north-up picture of the north-up picture is new; a third time it exists.
  form->menu.WarpNorthUp1->trigger();
  FinishJob();
  const std::string second = dir.File("tilted-north-up-north-up.tif");
  ASSERT_EQ(form->document.catalogue.ImagePath(0), second);
  form->document.catalogue.grid2.SetCell(1, catalogue::ColFname, warped);
  const auto before = std::filesystem::last_write_time(second);
  saveDialog.answers.push_back({});  // cancelled
  form->menu.WarpNorthUp1->trigger();
  FinishJob();
  ASSERT_EQ(saveDialog.opened.size(), 1u);
  EXPECT_EQ(saveDialog.opened[0].fileName, second);
  EXPECT_EQ(saveDialog.opened[0].filter, "GeoTIFF (*.tif)|*.tif");
  EXPECT_EQ(form->document.catalogue.ImagePath(0), warped);
  EXPECT_EQ(std::filesystem::last_write_time(second), before);
  EXPECT_TRUE(messages.messages.empty());
}

// A picture whose folder takes no new file: the save dialog asks where to write, from the user's home.
TEST_F(GeorefWindowTest, WarpAsksWhereToWriteWhenThePicturesFolderTakesNoFile) {
  AddTiltedMap();
  const std::string moved = dir.File("gone/tilted.png");
  form->document.catalogue.grid2.SetCell(1, catalogue::ColFname, moved);
  saveDialog.answers.push_back({});  // cancelled
  form->menu.WarpNorthUp1->trigger();
  FinishJob();
  ASSERT_EQ(saveDialog.opened.size(), 1u);
  EXPECT_EQ(saveDialog.opened[0].initialDir, QDir::homePath().toStdString());
  EXPECT_EQ(saveDialog.opened[0].fileName, FileNamePart(georef::NorthUpPath(moved)));
  EXPECT_EQ(form->document.catalogue.ImagePath(0), moved);
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(GeorefWindowTest, ImportGeoreferencedAddsACalibratedMap) {
  const std::string sheet = dir.File("sheet.tif");
  WriteUtmGeoTiff(sheet, 120, 80);
  const std::string plain = dir.File("plain.png");
  WriteFile(plain, EncodePng(PatternImage(30, 20)));
  openDialog.answers.push_back({plain, sheet});
  form->menu.ImportGeoreferenced1->trigger();
  // A job: the map joins the catalogue when it has ended.
  EXPECT_TRUE(form->jobs->Running());
  EXPECT_EQ(form->document.catalogue.mapCount, 0);
  FinishJob();
  ASSERT_EQ(openDialog.opened.size(), 1u);
  EXPECT_EQ(openDialog.opened[0].filter.rfind("Georeferenced images|", 0), 0u);
  EXPECT_NE(openDialog.opened[0].filter.find("*.tif"), std::string::npos);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text,
            "plain.png has no georeferencing; use Import Image(s) and reference points");
  ASSERT_EQ(form->document.catalogue.mapCount, 1);
  EXPECT_EQ(form->document.catalogue.Name(0), "sheet");
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  EXPECT_EQ(form->mapList->Widgets().SCEdit1->text().toStdString(), dir.File("sheet-north-up.tif"));
  EXPECT_EQ(form->mapList->Widgets().StringGrid1->Row(), 1);
  EXPECT_TRUE(form->mapList->RowSelectLoads());
  EXPECT_EQ(Residual().rfind("Residual 0", 0), 0u) << Residual();
}

// Import Image(s) and a drop send a georeferenced picture through the georeferenced import and add
// a plain one as before, in the order given.
TEST_F(GeorefWindowTest, ImportImagesAndDropsCalibrateAGeoTiffAndAddAPlainPicture) {
  constexpr int Width = 120, Height = 80;
  for (const char* name : {"west.tif", "east.tif"}) WriteUtmGeoTiff(dir.File(name), Width, Height);
  WriteBmpFile(dir.File("plain.bmp"), 30, 20);
  openDialog.answers.push_back({dir.File("west.tif"), dir.File("plain.bmp")});
  form->menu.ImportImages1->trigger();
  FinishJob();
  ASSERT_TRUE(DropOn(form->mapList->Widgets().StringGrid1, {dir.File("plain.bmp"), dir.File("east.tif")}));
  FinishJob();
  EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  ASSERT_EQ(form->document.catalogue.mapCount, 4);
  double lon = 0, lat = 0;
  std::string error;
  ASSERT_TRUE(
      georef::GridToLonLat("EPSG:32632", 680000 + 2.5 * Width, 5375000 - 2.5 * Height, lon, lat, error));
  for (const int row : {1, 4}) {
    EXPECT_EQ(form->document.catalogue.grid1.Cell(row, catalogue::ColR), "Y") << row;
    // The four corner points surround the middle of the file's own placement.
    double sumLat = 0, sumLon = 0;
    for (const catalogue::ReferencePoint& p : form->document.catalogue.points[size_t(row - 1)])
      if (p.active) sumLat += p.latitude / 4, sumLon += p.longitude / 4;
    EXPECT_NEAR(sumLat, lat, 1e-4) << row;
    EXPECT_NEAR(sumLon, lon, 1e-4) << row;
  }
  for (const int row : {2, 3}) {
    EXPECT_NE(form->document.catalogue.grid1.Cell(row, catalogue::ColR), "Y") << row;
    EXPECT_EQ(form->document.catalogue.ImagePath(row - 1), dir.File("plain.bmp"));
  }
}
// A picture of more bands than its colour needs is asked which become red, green and blue, the last
// choice offered first; a cancelled question skips that file only.
TEST_F(GeorefWindowTest, ImportGeoreferencedAsksForTheBandsOfAMultibandPicture) {
  constexpr int Width = 64, Height = 48, BandCount = 6, Step = 40;
  std::vector<std::vector<double>> bands;
  for (int b = 1; b <= BandCount; ++b) bands.emplace_back(size_t(Width) * Height, b * Step);
  for (const char* name : {"first.tif", "second.tif"})
    georef::testing::WriteBandsGeoTiff(dir.File(name), Width, Height, bands, GDT_Byte,
                                       {680000, 5, 0, 5375000, 0, -5}, "EPSG:32632", nullptr, false);
  const ui::Bands chosen = {6, 4, 5};
  bandQuestion.answers = {chosen, std::nullopt};
  openDialog.answers.push_back({dir.File("first.tif"), dir.File("second.tif")});
  form->menu.ImportGeoreferenced1->trigger();
  FinishJob();
  EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  ASSERT_EQ(bandQuestion.asked.size(), 2u);
  EXPECT_EQ(bandQuestion.asked[0].fileName, "first.tif");
  EXPECT_EQ(bandQuestion.asked[0].bandCount, BandCount);
  EXPECT_EQ(bandQuestion.asked[0].offered, ui::FirstBands);
  EXPECT_EQ(bandQuestion.asked[1].offered, chosen);
  ASSERT_EQ(form->document.catalogue.mapCount, 1);
  EXPECT_EQ(form->document.catalogue.Name(0), "first");
  EXPECT_FALSE(FileExists(georef::NorthUpPath(dir.File("second.tif"))));
  ASSERT_TRUE(form->document.imageHost.workingBitmap);
  const image::WorkingBitmap& picture = *form->document.imageHost.workingBitmap;
  const uint8_t* middle = picture.Row(picture.height / 2) + size_t(picture.width / 2) * 3;
  for (size_t c = 0; c < 3; ++c) EXPECT_EQ(middle[c], chosen[c] * Step) << c;
}
#else
TEST_F(GeorefWindowTest, WithoutGdalFileMapHasNoGeoreferencingCommands) {
  EXPECT_EQ(form->menu.WarpNorthUp1, nullptr);
  EXPECT_EQ(form->menu.ImportGeoreferenced1, nullptr);
  EXPECT_EQ(form->menu.GridCoordinates1, nullptr);
}
#endif

}  // namespace
}  // namespace karovel::testing
