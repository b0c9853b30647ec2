// "Overview Maps" through the window.
#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include "catalogue/coordinate_format.h"
#include "mapfiles/map_file.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/overview_render.h"

namespace karovel::testing {
namespace {

using Message = RecordingMessageSink::Message;

// Each test here starts with the main window shown, so the width and height of Image1 that
// Expected and the mouse checks read come from the shown window.
class OverviewWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Show comes after the base SetUp, which has built the form being shown.
    Show();
  }

  // Maps from a .gmap file: each (lon, lat, lonPerPixel, latPerPixel) on a 200 x 100 picture.
  void ImportMaps(const std::vector<std::array<double, 4>>& calibrations) {
    std::string text;
    for (size_t i = 0; i < calibrations.size(); ++i) {
      // Each map gets its own picture, m0.bmp, m1.bmp and so on, and passes index plus one as
      // WriteBmpFile's last argument, so no two pictures are written with the same one.
      const std::string image = dir.File("m" + std::to_string(i) + ".bmp");
      WriteBmpFile(image, 200, 100, uint32_t(i + 1));
      const auto& c = calibrations[i];
      // One record per map: Path, Wexaname and Calib=1, then the four calibration values on one
      // line in RealText form, then five all-zero lines. Every line ends in CRLF.
      text += "Path=" + image + "\r\nWexaname=m" + std::to_string(i) + "\r\nCalib=1\r\n" +
              mapfiles::RealText(c[0]) + " " + mapfiles::RealText(c[1]) + " " + mapfiles::RealText(c[2]) +
              " " + mapfiles::RealText(c[3]) + "\r\n" +
              "0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n";
    }
    WriteTextFile(dir.File("maps.gmap"), text);
    // The open dialog is scripted, so its answer must be queued before Import Map(s) is triggered.
    // The command then reads this .gmap file without asking.
    openDialog.answers.push_back({dir.File("maps.gmap")});
    form->menu.ImportMaps1->trigger();
    FinishJob();
    // An ASSERT inside a void helper leaves only the helper. The calling test goes on, so a wrong
    // count shows here as a failure and not as a stop.
    ASSERT_EQ(form->document.catalogue.mapCount, int(calibrations.size()));
  }

  // What the overview should show for the catalogue as it stands.
  QImage Expected() const {
    // Builds the overview apart from the view. Bounds come from each catalogue entry, which is
    // 0-based, and names from grid1's ColName cell, whose rows are 1-based, hence i + 1.
    std::vector<ui::OverviewBounds> maps;
    std::vector<std::string> names;
    for (int i = 0; i < form->document.catalogue.mapCount; ++i) {
      maps.push_back(ui::MapBounds(form->document.catalogue.entries[size_t(i)]));
      names.push_back(form->document.catalogue.grid1.Cell(i + 1, catalogue::ColName));
    }
    // The layout uses Image1's current size, so Expected matches only while the window keeps the
    // size it had when the overview was drawn.
    auto g = ui::LayOutOverview(maps, form->View().Image1->width(), form->View().Image1->height(), nullptr);
    // On a failed layout this gives a test failure and returns an empty QImage, so the caller's
    // picture comparison fails as well.
    EXPECT_TRUE(g);
    return g ? ui::DrawOverview(*g, maps, names, form->View().Image1->font()) : QImage();
  }

  TempDir dir;
};

TEST_F(OverviewWindowTest, DrawsEveryMapAndKeepsTheGeometry) {
  // The second map's corner lies 0.03 degrees east of the first map's and 0.005 degrees south of
  // it. The north-west bounds therefore both come from the first map.
  ImportMaps({{8.0, 47.0, 0.0001, -0.0001}, {8.03, 46.995, 0.0001, -0.0001}});
  // Selecting grid row 2 makes the second map the shown one before the overview starts.
  form->mapList->Widgets().StringGrid1->SetRow(2);
  FinishJob();
  // The pointer is kept so the test can show that the overview leaves the same working bitmap
  // object in place.
  const image::WorkingBitmap* bitmap = form->document.imageHost.workingBitmap.get();
  form->menu.Overview1->trigger();
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_TRUE(form->view->InOverview());
  // QImage equality compares pixel by pixel, so the view must draw exactly what DrawOverview makes
  // for the same layout and names.
  EXPECT_EQ(form->View().Image1->Picture(), Expected());
  // minLon is the smaller west edge, 8.0 against 8.03. maxLat is the larger north edge, 47.0
  // against 46.995.
  EXPECT_DOUBLE_EQ(form->view->Overview()->minLon, 8.0);
  EXPECT_DOUBLE_EQ(form->view->Overview()->maxLat, 47.0);
  EXPECT_GT(form->view->Overview()->degPerPixel, 0);
  // The map display is cleared; the working bitmap and the selection stay.
  EXPECT_EQ(form->mapList->Widgets().SCEdit1->text(), "");
  EXPECT_FALSE(form->View().Image2->isVisible());
  EXPECT_EQ(form->document.imageHost.workingBitmap.get(), bitmap);
  // selectedMap is 0-based, so grid row 2 chosen above is map 1.
  EXPECT_EQ(form->document.catalogue.selectedMap, 1);
}

TEST_F(OverviewWindowTest, ARenamedMapShowsItsNewName) {
  ImportMaps({{8.0, 47.0, 0.0001, -0.0001}});
  const QImage before = Expected();
  // Model row 0 is grid row 1, the only map. The name is changed through the model, as the grid's
  // editor would change it.
  form->mapList->Widgets().StringGrid1->Model().setData(
      form->mapList->Widgets().StringGrid1->Model().index(0, catalogue::ColName), QString("Renamed map"),
      Qt::EditRole);
  form->menu.Overview1->trigger();
  EXPECT_EQ(form->View().Image1->Picture(), Expected());
  // Shows that the rename really changed the drawing, so the equality above is not met by an
  // unchanged picture.
  EXPECT_NE(form->View().Image1->Picture(), before);
}

TEST_F(OverviewWindowTest, AnUncalibratedRowKeepsThePreviousView) {
  ImportMaps({{8.0, 47.0, 0.0001, -0.0001}, {8.05, 46.97, 0.0001, -0.0001}});
  form->document.catalogue.grid1.SetCell(2, catalogue::ColR, "N");  // the grid decides, not the flag
  // A known dark green picture is put into Image1 so the test can show that a refused overview
  // leaves it as it was.
  QImage view(form->View().Image1->size(), QImage::Format_RGB32);
  view.fill(Qt::darkGreen);
  form->View().Image1->SetPicture(view);
  form->menu.Overview1->trigger();
  // Exactly one message is allowed, so a refusal that also reported something else would fail.
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], (Message{"All maps should be calibrated", "Warning"}));
  EXPECT_FALSE(form->view->InOverview());
  EXPECT_EQ(form->View().Image1->Picture(), view);
}

TEST_F(OverviewWindowTest, DegenerateCasesAreRefusedWithAWarning) {
  // All maps on one meridian: no longitude to scale. (A map file cannot hold such a calibration.)
  ImportMaps({{8.0, 47.0, 0.0001, -0.0001}});
  form->document.catalogue.entries[0].lonPerPixel = 0;
  form->menu.Overview1->trigger();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], (Message{ui::OverviewNoExtentMessage, "Warning"}));
  EXPECT_FALSE(form->view->InOverview());
}

// With no maps there is nothing to lay out, yet the overview is still entered and the picture is
// plain silver from corner to corner.
TEST_F(OverviewWindowTest, AnEmptyCatalogueGivesPlainSilver) {
  form->menu.Overview1->trigger();
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_TRUE(form->view->InOverview());
  const QImage picture = form->View().Image1->Picture();
  ASSERT_EQ(picture.size(), form->View().Image1->size());
  // The alpha bits are forced on before comparing, so only the colour channels decide, whatever
  // alpha the picture format holds.
  EXPECT_EQ(picture.pixel(0, 0) | 0xFF000000, ui::OverviewSilver);
  EXPECT_EQ(picture.pixel(picture.width() - 1, picture.height() - 1) | 0xFF000000, ui::OverviewSilver);
}

TEST_F(OverviewWindowTest, ReadOutAtTheMarginsGivesTheNorthWestBounds) {
  ImportMaps({{8.0, 47.0, 0.0001, -0.0001}, {8.05, 46.97, 0.0001, -0.0001}});
  form->menu.Overview1->trigger();
  ASSERT_TRUE(form->view->InOverview());
  // The point (offsetX, offsetY) in Image1 is read as X:0 Y:0, so the status bar counts from the
  // drawing's corner and not from the widget's.
  form->mouse.Move(Qt::NoButton, form->view->Overview()->offsetX, form->view->Overview()->offsetY);
  const char sep = form->document.catalogue.decimalSeparator;
  EXPECT_EQ(form->frame.SCStatusBar1->PanelText(0), "X:0");
  EXPECT_EQ(form->frame.SCStatusBar1->PanelText(1), "Y:0");
  // Both strings are made with the catalogue's own decimal separator, so the check holds for
  // either separator.
  EXPECT_EQ(form->frame.SCStatusBar2->PanelText(0).toStdString(),
            catalogue::FormatCursorLatitude(47.0, 0, sep));
  EXPECT_EQ(form->frame.SCStatusBar2->PanelText(1).toStdString(),
            catalogue::FormatCursorLongitude(8.0, 0, sep));
}

TEST_F(OverviewWindowTest, APressOnTheViewShowsTheSelectedMapAgain) {
  ImportMaps({{8.0, 47.0, 0.0001, -0.0001}});
  // This is the map's picture as shown after the import. The press below must bring back exactly
  // this picture.
  const QImage map = form->View().Image1->Picture();
  form->menu.Overview1->trigger();
  ASSERT_NE(form->View().Image1->Picture(), map);
  // A press at any point of the view ends the overview and shows the selected map again.
  form->mouse.Press(10, 10);
  FinishJob();
  EXPECT_FALSE(form->view->InOverview());
  EXPECT_EQ(form->View().Image1->Picture(), map);
}

// Real mouse events, routed by Qt to the widget under the cursor: over the overview the lens stays
// hidden, so it neither covers the drawing nor takes the press that ends the overview.
TEST_F(OverviewWindowTest, TheLensStaysHiddenAndAPressWhereItSitsEndsTheOverview) {
  ImportMaps({{8.0, 47.0, 0.0001, -0.0001}});
  const QImage map = form->View().Image1->Picture();
  ASSERT_TRUE(form->View().Image2->isVisible());
  form->menu.Overview1->trigger();
  // A grab of the whole panel, taken while the overview is on, to compare against after the mouse
  // has moved over the lens's place.
  const QImage drawing = form->frame.Panel3->grab().toImage();
  QWindow* window = form->windowHandle();
  // Point (100, 110) of Image1 in form coordinates. The assertion after it checks that this point
  // lies inside the lens's geometry.
  const QPoint underLens = form->View().Image1->mapTo(form.get(), QPoint(100, 110));
  ASSERT_TRUE(form->View().Image2->geometry().contains(
      form->View().Image1->mapTo(form->frame.Panel3, QPoint(100, 110))));
  // The mouse first goes to a point 200 by 150 away and then onto the lens's place, so Qt delivers
  // a real move event onto that spot.
  for (const QPoint& at : {underLens + QPoint(200, 150), underLens}) QTest::mouseMove(window, at);
  EXPECT_EQ(form->frame.SCStatusBar1->PanelText(0),
            "X:" + QString::number(100 - form->view->Overview()->offsetX));
  EXPECT_FALSE(form->View().Image2->isVisible());
  EXPECT_EQ(form->frame.Panel3->grab().toImage(), drawing);

  // Press and release go to the lens's spot. The lens is hidden, so Qt routes both to Image1,
  // which ends the overview.
  QTest::mousePress(window, Qt::LeftButton, {}, underLens);
  QTest::mouseRelease(window, Qt::LeftButton, {}, underLens);
  FinishJob();
  EXPECT_FALSE(form->view->InOverview());
  EXPECT_EQ(form->View().Image1->Picture(), map);
  // Once the map is shown again, the lens is visible again too.
  EXPECT_TRUE(form->View().Image2->isVisible());
}

}  // namespace
}  // namespace karovel::testing
