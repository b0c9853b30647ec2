// The whole road through the window: images imported, points placed and typed, maps calibrated, saved,
// loaded again, drawn in the overview and written as an RMP file; and the user guide's steps taken with
// the mouse and the keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QWindow>
#include <filesystem>

#include "catalogue/coordinate_format.h"
#include "mapfiles/map_file.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "tools/commands.h"
#include "ui/view_render.h"

namespace karovel::testing {
namespace {

namespace fs = std::filesystem;

class EndToEndTest : public ActiveWindowTest {
 protected:
  // As the user does it: choose the tab, double-click the view over the pixel, type the latitude and
  // the longitude into their edits with their hemispheres.
  void PlacePoint(int tab, int pixelX, int pixelY, double latitude, double longitude) {
    form->points->Widgets().SCTabControl1->SetTabIndex(tab);
    emit form->points->Widgets().SCTabControl1->Change();
    const int x = pixelX - form->View().Image1->HPos(), y = pixelY - form->View().Image1->VPos();
    form->mouse.Press(x, y);
    FinishJob();
    form->mouse.DoubleClick();
    const int format = form->points->Widgets().SCRadioGroup1->ItemIndex();
    const char sep = form->document.catalogue.decimalSeparator;
    const catalogue::CoordinateText lat = catalogue::FormatLatitude(latitude, format, sep);
    const catalogue::CoordinateText lon = catalogue::FormatLongitude(longitude, format, sep);
    FocusInto(form->points->Widgets().SCMaskEdit1);
    form->points->Widgets().SCCombobox1->setCurrentIndex(lat.hemisphereItem);
    form->points->Widgets().SCMaskEdit1->setText(QString::fromStdString(lat.text));
    FocusInto(form->points->Widgets().SCMaskEdit2);
    form->points->Widgets().SCCombobox2->setCurrentIndex(lon.hemisphereItem);
    form->points->Widgets().SCMaskEdit2->setText(QString::fromStdString(lon.text));
  }

  void SelectRow(int row) {
    form->mapList->Widgets().StringGrid1->SetRow(row);
    FinishJob();
    ASSERT_EQ(form->document.catalogue.selectedMap, row - 1);
  }

  // The four calibration values as the map file writes them.
  std::string Calibration(int map) const {
    const catalogue::MapEntry& e = form->document.catalogue.entries[size_t(map)];
    return mapfiles::RealText(e.originLon) + mapfiles::RealText(e.originLat) +
           mapfiles::RealText(e.lonPerPixel) + mapfiles::RealText(e.latPerPixel);
  }

  TempDir dir;
};

TEST_F(EndToEndTest, CalibrateSaveRemoveAndLoadAgain) {
  const std::string west = dir.File("west.bmp"), east = dir.File("east.bmp");
  WriteBmpFile(west, 400, 300, 1);
  WriteBmpFile(east, 500, 200, 2);
  openDialog.answers.push_back({west, east});
  form->menu.ImportImages1->trigger();
  FinishJob();
  ASSERT_EQ(form->document.catalogue.mapCount, 2);

  SelectRow(1);
  PlacePoint(0, 10, 20, 46.5, 7.25);
  PlacePoint(1, 390, 280, 46.44, 7.33);
  form->points->Widgets().SCButton1->click();
  SelectRow(2);
  PlacePoint(0, 0, 0, -33.5, -70.75);  // south and west
  PlacePoint(1, 499, 199, -33.52, -70.70);
  form->points->Widgets().SCButton1->click();
  ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  ASSERT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  ASSERT_EQ(form->document.catalogue.grid1.Cell(2, catalogue::ColR), "Y");
  const catalogue::MapEntry& second = form->document.catalogue.entries[1];
  // Point 1 stands for the centre of pixel (0, 0), half a pixel from the picture's corner.
  EXPECT_NEAR(second.originLat, -33.5 - second.latPerPixel / 2, 1e-9);
  EXPECT_NEAR(second.originLon, -70.75 - second.lonPerPixel / 2, 1e-9);
  EXPECT_NEAR(second.lonPerPixel, 0.05 / 499, 1e-12);
  const std::string calibrations[2] = {Calibration(0), Calibration(1)};
  const auto points = form->document.catalogue.points;

  saveDialog.answers.push_back({dir.File("both.gmap")});
  form->menu.SaveAllMaps1->trigger();
  form->menu.RemoveAll1->trigger();
  ASSERT_EQ(form->document.catalogue.mapCount, 0);

  openDialog.answers.push_back({dir.File("both.gmap")});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  ASSERT_EQ(form->document.catalogue.mapCount, 2);
  for (int map = 0; map < 2; ++map) {
    EXPECT_EQ(form->document.catalogue.grid1.Cell(map + 1, catalogue::ColR), "Y");
    EXPECT_TRUE(form->document.catalogue.entries[size_t(map)].calibrated);
    EXPECT_EQ(Calibration(map), calibrations[map]);
    for (int k = 0; k < 2; ++k) {
      const catalogue::ReferencePoint& p = form->document.catalogue.points[size_t(map)][size_t(k)];
      EXPECT_EQ(p.pixelX, points[size_t(map)][size_t(k)].pixelX);
      EXPECT_EQ(p.pixelY, points[size_t(map)][size_t(k)].pixelY);
      EXPECT_NEAR(p.latitude, points[size_t(map)][size_t(k)].latitude, 1e-8);
      EXPECT_NEAR(p.longitude, points[size_t(map)][size_t(k)].longitude, 1e-8);
      EXPECT_TRUE(p.active);
    }
  }
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColName), "west");
  EXPECT_EQ(form->document.catalogue.grid2.Cell(2, catalogue::ColMname), dir.File("both.gmap"));
}

TEST_F(EndToEndTest, SampleMapsToCreateRmp) {
  const std::string north = std::string(KAROVEL_EXAMPLES_DIR) + "/sample-north.png";
  const std::string east = std::string(KAROVEL_EXAMPLES_DIR) + "/sample-east.png";
  openDialog.answers.push_back({north, east});
  form->menu.ImportImages1->trigger();
  FinishJob();
  ASSERT_EQ(form->document.catalogue.mapCount, 2)
      << (messages.messages.empty() ? "" : messages.messages[0].text);
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, 1), "1200x800");

  // Points on grid lines far apart, the pictures' corners among them.
  SelectRow(1);
  PlacePoint(0, 100, 100, 46.99, 8.01);
  PlacePoint(1, 1100, 700, 46.93, 8.11);
  form->points->Widgets().SCButton1->click();
  SelectRow(2);
  PlacePoint(0, 0, 0, 46.96, 8.10);
  PlacePoint(1, 999, 799, 46.8801, 8.1999);
  form->points->Widgets().SCButton1->click();
  ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  EXPECT_NEAR(form->document.catalogue.entries[0].originLon, 8.0 - 0.0001 / 2, 1e-9);
  EXPECT_NEAR(form->document.catalogue.entries[0].originLat, 47.0 + 0.0001 / 2, 1e-9);
  EXPECT_NEAR(form->document.catalogue.entries[1].lonPerPixel, 0.0001, 1e-12);

  form->menu.Overview1->trigger();
  EXPECT_TRUE(form->view->InOverview());

  const std::string rmp = dir.File("sample.rmp");
  saveDialog.answers.push_back({rmp});
  form->menu.Action1->trigger();
  FinishJob();
  ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  ASSERT_TRUE(fs::exists(rmp));

  ::testing::internal::CaptureStdout();
  const int status = tools::RunInspect({rmp});
  const std::string listing = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0) << listing;
  for (const char* member :
       {"rmp\tini", "topo1\ttlm", "topo1\ta00", "topo2\ttlm", "topo2\ta00", "chunk\tics"})
    EXPECT_NE(listing.find(std::string("member\t") + member + "\t"), std::string::npos) << member << " in\n"
                                                                                        << listing;

  // The same maps written through a map file give karovel-rmp's bytes.
  saveDialog.answers.push_back({dir.File("sample.gmap")});
  form->menu.SaveAllMaps1->trigger();
  form->menu.RemoveAll1->trigger();
  openDialog.answers.push_back({dir.File("sample.gmap")});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  ASSERT_EQ(form->document.catalogue.mapCount, 2);
  saveDialog.answers.push_back({dir.File("again.rmp")});
  form->menu.Action1->trigger();
  FinishJob();
  ASSERT_EQ(tools::RunBuild({"-o", dir.File("tool.rmp"), dir.File("sample.gmap")}), 0);
  EXPECT_EQ(ReadFile(dir.File("again.rmp")), ReadFile(dir.File("tool.rmp")));
}

// The user guide's steps in the window as its reader takes them: the mouse and the keys go through the
// platform to whatever widget lies under the cursor or holds the focus, the lens included. Numbers are
// typed with a point as the guide shows them, whatever the user's decimal separator.
class UserGuideStepsTest : public EndToEndTest, public ::testing::WithParamInterface<char> {
 protected:
  void SetUp() override {
    savedLocale_ = QLocale();
    QLocale::setDefault(GetParam() == ',' ? QLocale(QLocale::German, QLocale::Germany)
                                          : QLocale(QLocale::English, QLocale::UnitedStates));
    EndToEndTest::SetUp();
    ASSERT_EQ(form->document.catalogue.decimalSeparator, GetParam());
  }
  void TearDown() override {
    EndToEndTest::TearDown();
    QLocale::setDefault(savedLocale_);
  }

  void MoveTo(const QWidget* widget, QPoint pos) { QTest::mouseMove(Window(), InWindow(widget, pos)); }
  std::string Sep(std::string text) const {
    for (char& c : text)
      if (c == '.') c = GetParam();
    return text;
  }

  // A command on the menu bar, or an item of File or of File > Map, chosen with the mouse.
  void Choose(QAction* command) {
    if (form->menu.MainMenu1->actions().contains(command)) {
      Click(form->menu.MainMenu1, form->menu.MainMenu1->actionGeometry(command).center());
      return;
    }
    Click(form->menu.MainMenu1,
          form->menu.MainMenu1->actionGeometry(form->menu.File1->menuAction()).center());
    ASSERT_TRUE(form->menu.File1->isVisible());
    QMenu* menu = form->menu.File1;
    if (form->menu.I1->actions().contains(command)) {
      QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                        menu->actionGeometry(form->menu.I1->menuAction()).center());
      // Qt 5 opens a submenu after a short delay.
      ASSERT_TRUE(QTest::qWaitFor([this] { return form->menu.I1->isVisible(); }, 2000));
      menu = form->menu.I1;
    }
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(command).center());
    FinishJob();
  }
  void ChooseTab(int index) {
    QTabBar* tabs = form->points->Widgets().SCTabControl1->Tabs();
    Click(tabs, tabs->tabRect(index).center());
  }
  QPoint Cell(int row, int column) const {
    const QRect cell = form->mapList->Widgets().StringGrid1->visualRect(
        form->mapList->Widgets().StringGrid1->Model().index(row - 1, column));
    return form->mapList->Widgets().StringGrid1->viewport()->mapTo(form->mapList->Widgets().StringGrid1,
                                                                   cell.center());
  }
  // "Click into the field, press Home and type".
  void TypeInto(QLineEdit* field, const char* text) {
    Click(field, field->rect().center());
    ASSERT_EQ(QApplication::focusWidget(), field);
    Type(text);
    Key(Qt::Key_Tab);
  }
  // Step 2 for one point: the tab, a double click at the pixel (at the start position the view's own
  // coordinates), the latitude and the longitude, each hemisphere kept.
  void PlaceReferencePoint(int tab, int pixelX, int pixelY, const char* latitude, const char* longitude) {
    ChooseTab(tab);
    DoubleClick(form->View().Image1, QPoint(pixelX, pixelY));
    EXPECT_EQ(form->points->Widgets().SCMaskEdit3->text().toStdString(), std::to_string(pixelX));
    EXPECT_EQ(form->points->Widgets().SCMaskEdit4->text().toStdString(), std::to_string(pixelY));
    ui::ImageWidget* marker = form->View().markers[size_t(tab)];
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->pos() + QPoint(ui::MarkerCentre, ui::MarkerCentre),
              form->View().Image1->pos() + QPoint(pixelX, pixelY));
    TypeInto(form->points->Widgets().SCMaskEdit1, latitude);
    TypeInto(form->points->Widgets().SCMaskEdit2, longitude);
  }

  std::string Example(const char* name) const { return std::string(KAROVEL_EXAMPLES_DIR) + "/" + name; }

  // Steps 1 to 3 on sample-north.png.
  void ImportPlaceAndCalibrate() {
    openDialog.answers.push_back({Example("sample-north.png")});
    Choose(form->menu.ImportImages1);
    ASSERT_EQ(form->document.catalogue.mapCount, 1);
    EXPECT_EQ(form->document.catalogue.grid1.Cell(1, 1), "1200x800");
    EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "N");
    EXPECT_EQ(form->View().Image1->HPos(), 0);
    EXPECT_EQ(form->View().Image1->VPos(), 0);
    ASSERT_TRUE(form->View().Image2->isVisible());
    const QRect lens = form->View().Image2->geometry().translated(-form->View().Image1->pos());
    EXPECT_EQ(lens, QRect(QPoint(67, 78), QPoint(141, 152)));

    PlaceReferencePoint(0, 200, 200, "46.98000000", "008.02000000");
    PlaceReferencePoint(1, 600, 400, "46.96000000", "008.06000000");
    PlaceReferencePoint(2, 500, 100, "46.99000000", "008.05000000");
    const auto& points = form->document.catalogue.points[0];
    const double expected[3][2] = {{46.98, 8.02}, {46.96, 8.06}, {46.99, 8.05}};
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_TRUE(points[k].active) << k;
      EXPECT_DOUBLE_EQ(points[k].latitude, expected[k][0]) << k;
      EXPECT_DOUBLE_EQ(points[k].longitude, expected[k][1]) << k;
    }

    Click(form->points->Widgets().SCButton1, form->points->Widgets().SCButton1->rect().center());
    ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  }

  QLocale savedLocale_;
};

INSTANTIATE_TEST_SUITE_P(Separators, UserGuideStepsTest, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char>& info) {
                           return std::string(info.param == ',' ? "Comma" : "Point");
                         });

TEST_P(UserGuideStepsTest, ThreePointsCalibrateTheSampleAsItsTableSays) {
  ImportPlaceAndCalibrate();
  EXPECT_EQ(form->document.catalogue.grid1.Cell(1, catalogue::ColR), "Y");
  const catalogue::MapEntry& map = form->document.catalogue.entries[0];
  EXPECT_NEAR(map.originLon, 8.0 - 0.0001 / 2, 1e-9);
  EXPECT_NEAR(map.originLat, 47.0 + 0.0001 / 2, 1e-9);
  EXPECT_NEAR(map.lonPerPixel, 0.0001, 1e-12);
  EXPECT_NEAR(map.latPerPixel, -0.0001, 1e-12);
  EXPECT_EQ(form->points->Widgets().ResidualLabel->text().toStdString().rfind(Sep("Residual 0.0 px"), 0), 0u)
      << form->points->Widgets().ResidualLabel->text().toStdString();
  MoveTo(form->View().Image1, QPoint(300, 500));
  EXPECT_EQ(form->frame.SCStatusBar1->PanelText(0).toStdString(), "X:300");
  EXPECT_EQ(form->frame.SCStatusBar1->PanelText(1).toStdString(), "Y:500");
  // The read-out gives the pixel's centre, where the user guide's table places the point.
  EXPECT_EQ(form->frame.SCStatusBar2->PanelText(0).toStdString(), Sep("46.95000 N"));
  EXPECT_EQ(form->frame.SCStatusBar2->PanelText(1).toStdString(), Sep("08.03000 E"));
}

TEST_P(UserGuideStepsTest, SaveImportRenameOverviewAndCreateRmp) {
  ImportPlaceAndCalibrate();

  // Step 4: the map saved, the OziExplorer calibration of the second map imported.
  const std::string saved = dir.File("north.gmap");
  saveDialog.answers.push_back({saved});
  Choose(form->menu.RemoveSelected3);
  const std::string record = ReadTextFile(saved);
  EXPECT_NE(record.find("Path=" + Example("sample-north.png") + "\r\n"), std::string::npos) << record;
  EXPECT_NE(record.find("Wexaname=" + form->document.catalogue.Name(0) + "\r\nCalib=1\r\n"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find("\r\n200 200 46.98000000  8.02000000 1\r\n"), std::string::npos) << record;
  openDialog.answers.push_back({Example("sample-east.map")});
  Choose(form->menu.ImportMaps1);
  ASSERT_FALSE(openDialog.opened.empty());
  EXPECT_NE(openDialog.opened.back().filter.find("OZI map files"), std::string::npos);
  ASSERT_EQ(form->document.catalogue.mapCount, 2)
      << (messages.messages.empty() ? "" : messages.messages[0].text);
  EXPECT_EQ(form->document.catalogue.grid1.Cell(2, catalogue::ColR), "Y");
  EXPECT_NEAR(form->document.catalogue.entries[1].originLon, 8.10, 1e-6);
  EXPECT_NEAR(form->document.catalogue.entries[1].originLat, 46.96, 1e-6);

  // Step 5: a click on the name, a double click, the new name over the old one, Enter. The next click
  // ends the renaming only; the one after it chooses the row.
  Click(form->mapList->Widgets().StringGrid1, Cell(1, catalogue::ColName));
  FinishJob();
  ASSERT_EQ(form->mapList->Widgets().StringGrid1->Row(), 1);
  DoubleClick(form->mapList->Widgets().StringGrid1, Cell(1, catalogue::ColName));
  ASSERT_FALSE(form->mapList->Widgets().StringGrid1->RowSelect());
  Type("North");
  Key(Qt::Key_Return);
  ProcessEvents();
  EXPECT_EQ(form->document.catalogue.Name(0), "North");
  Click(form->mapList->Widgets().StringGrid1, Cell(2, catalogue::ColName));
  EXPECT_EQ(form->mapList->Widgets().StringGrid1->Row(), 1);
  EXPECT_TRUE(form->mapList->Widgets().StringGrid1->RowSelect());
  Click(form->mapList->Widgets().StringGrid1, Cell(2, catalogue::ColName));
  FinishJob();
  EXPECT_EQ(form->mapList->Widgets().StringGrid1->Row(), 2);
  EXPECT_EQ(form->document.catalogue.selectedMap, 1);

  // Step 6: the overview, and a click on the view brings the selected map back.
  const QImage map = form->View().Image1->Picture();
  Choose(form->menu.Overview1);
  ASSERT_TRUE(form->view->InOverview());
  EXPECT_NE(form->View().Image1->Picture(), map);
  Click(form->View().Image1, QPoint(300, 300));
  FinishJob();
  EXPECT_FALSE(form->view->InOverview());
  EXPECT_EQ(form->View().Image1->Picture(), map);

  // Step 7: both maps into one RMP file, one layer each.
  const std::string rmp = dir.File("sample.rmp");
  saveDialog.answers.push_back({rmp});
  Choose(form->menu.Action1);
  FinishJob();
  ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  ::testing::internal::CaptureStdout();
  const int status = tools::RunInspect({rmp});
  const std::string listing = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0) << listing;
  for (const char* member : {"topo1\ttlm", "topo2\ttlm"})
    EXPECT_NE(listing.find(std::string("member\t") + member + "\t"), std::string::npos) << listing;
}

}  // namespace
}  // namespace karovel::testing
