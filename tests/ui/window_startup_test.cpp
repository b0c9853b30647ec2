/*
 * Checks the window as it stands straight after construction, before any map is imported. It
 * covers the grid's header and empty rows, the point panel's first tab and zero coordinates, an
 * empty view with no picture, the initial workflow state, zeroed catalogue records, and the
 * window's title and client size. Most tests read state without showing the window; those about
 * visibility or size call Show first.
 */
#include <QLabel>

#include "catalogue/coordinate_format.h"
#include "tests/ui/window_fixture.h"

namespace karovel::testing {
namespace {

using StartupTest = WindowTest;

TEST_F(StartupTest, GridShowsHeaderAndNineEmptyRows) {
  const ui::MapGrid& grid = *form->mapList->Widgets().StringGrid1;
  // RowCount includes the header row: 10 is the model's 9 data rows plus the header. In the same
  // count, Row() == 1 is the first data row.
  ASSERT_EQ(form->mapList->Widgets().StringGrid1->RowCount(), 10);
  EXPECT_EQ(grid.model()->rowCount(), 9);
  const char* headers[] = {"Img Name", "Size", "MB", "R"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(grid.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              headers[c]);
    for (int r = 0; r < 9; ++r) EXPECT_TRUE(grid.model()->index(r, c).data().toString().isEmpty());
  }
  EXPECT_EQ(form->mapList->Widgets().StringGrid1->Row(), 1);
  EXPECT_TRUE(form->mapList->Widgets().StringGrid1->RowSelect());
  // The catalogue's grid2 holds its header cells from the start, although StringGrid2 stays
  // hidden.
  EXPECT_EQ(form->document.catalogue.grid2.Cell(0, 0), "Fname");
  EXPECT_EQ(form->document.catalogue.grid2.Cell(0, 1), "Mname");
  EXPECT_TRUE(form->frame.StringGrid2->isHidden());
  EXPECT_EQ(form->document.catalogue.mapCount, 0);
  EXPECT_EQ(form->document.catalogue.selectedMap, 0);
}

TEST_F(StartupTest, PointPanelShowsZeroNorthEastOnTabOne) {
  EXPECT_EQ(form->points->Widgets().SCTabControl1->TabCount(), 5);
  EXPECT_EQ(form->points->Widgets().SCTabControl1->TabIndex(), 0);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(form->points->Widgets().SCTabControl1->Tabs()->tabText(i).toStdString(), std::to_string(i + 1));
  // The expected texts come from the same formatters, given the catalogue's decimal separator, so
  // the test holds whichever separator the catalogue uses.
  const char sep = form->document.catalogue.decimalSeparator;
  EXPECT_EQ(form->points->Widgets().SCMaskEdit1->text().toStdString(),
            catalogue::FormatLatitude(0, 0, sep).text);
  EXPECT_EQ(form->points->Widgets().SCMaskEdit2->text().toStdString(),
            catalogue::FormatLongitude(0, 0, sep).text);
  EXPECT_EQ(form->points->Widgets().SCCombobox1->currentText(), "N");
  EXPECT_EQ(form->points->Widgets().SCCombobox2->currentText(), "E");
  EXPECT_EQ(form->points->Widgets().SCRadioGroup1->ItemIndex(), 0);
  EXPECT_FALSE(form->points->Widgets().SCCheckbox1->isChecked());
  EXPECT_TRUE(form->points->Widgets().SCMaskEdit3->text().isEmpty());
  EXPECT_TRUE(form->points->Widgets().SCMaskEdit4->text().isEmpty());
}

TEST_F(StartupTest, NothingShowsOnTheViewAndTheStateIsInitial) {
  Show();
  EXPECT_FALSE(form->View().Image1->HasPicture());
  EXPECT_FALSE(form->View().Image2->isVisible());
  // Null marker slots are skipped; every marker that exists must be hidden.
  for (ui::ImageWidget* marker : form->View().markers) {
    if (!marker) continue;
    EXPECT_FALSE(marker->isVisible());
  }
  EXPECT_FALSE(form->frame.SCProgress1->isVisible());
  EXPECT_TRUE(form->frame.SCStatusBar2->isVisible());
  // No picture has been decoded yet, so the working bitmap pointer is still empty.
  EXPECT_FALSE(form->document.imageHost.workingBitmap);
  EXPECT_FALSE(form->view->InOverview());
  EXPECT_FALSE(form->mapList->RowSelectLoads());
  EXPECT_TRUE(form->importer->LastMapDir().empty());
  EXPECT_TRUE(form->state.lastRmpDir.empty());
  EXPECT_EQ(form->progress.progressPercent, 0);
  EXPECT_FALSE(form->progress.progressVisible);
  // Nothing at startup may report a message through the recording sink.
  EXPECT_TRUE(messages.messages.empty());
}

// Every point slot of every map and every catalogue entry must still be zero and inactive or
// uncalibrated. This means the initial values the widgets were given while the window was built
// did not write back into the document.
TEST_F(StartupTest, StartupEchoesChangeNoStoredData) {
  for (const auto& slot : form->document.catalogue.points)
    for (const catalogue::ReferencePoint& p : slot) {
      EXPECT_EQ(p.pixelX, 0);
      EXPECT_EQ(p.pixelY, 0);
      EXPECT_EQ(p.latitude, 0);
      EXPECT_EQ(p.longitude, 0);
      EXPECT_FALSE(p.active);
    }
  for (const catalogue::MapEntry& e : form->document.catalogue.entries) {
    EXPECT_EQ(e.originLon, 0);
    EXPECT_EQ(e.latPerPixel, 0);
    EXPECT_EQ(e.imageWidth, 0);
    EXPECT_FALSE(e.calibrated);
  }
}

TEST_F(StartupTest, WindowIsTitledAndHasItsDesignClientArea) {
  Show();
  EXPECT_EQ(form->windowTitle(), "Karovel");
  // The client area must have exactly the design size that the DesignSize placement rectangles
  // assume.
  EXPECT_EQ(form->frame.clientArea->size(), QSize(app::DesignClientWidth, app::DesignClientHeight));
}

}  // namespace
}  // namespace karovel::testing
