// The map list commands driven through the window with scripted dialogs.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <filesystem>

#include "catalogue/map_catalogue.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/map_list_rules.h"

namespace karovel::testing {
namespace {

using catalogue::ColFname;
using catalogue::ColMname;
using catalogue::ColName;
using catalogue::ColR;
using Message = RecordingMessageSink::Message;

// Sends a press and a release (and, for a double click, the second press as a double click) to the
// grid's cell, as the mouse would.
void Click(ui::MapGrid* grid, int row, int column, bool twice = false) {
  // Grid rows are counted from 1 because row 0 holds the column headers, so the model index is one
  // less; for example, Click(grid, 2, ColName) aims at the centre of model row 1 in the name
  // column.
  const QPoint at = grid->visualRect(grid->Model().index(row - 1, column)).center();
  QWidget* viewport = grid->viewport();
  auto send = [&](QEvent::Type type) {
    // The release reports no button still held, while the press and the double click report the
    // left button held, as a real mouse would.
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event at once, so its effects are done when Click returns; a load
    // that the click starts still needs FinishJob.
    QCoreApplication::sendEvent(viewport, &event);
  };
  send(QEvent::MouseButtonPress);
  send(QEvent::MouseButtonRelease);
  if (twice) {
    // A double click follows the first press and release, giving four events in all: press,
    // release, double-click press, release.
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
  }
}

// Each test gets a shown window with scripted dialogs and its own temporary folder for the
// pictures and map files it writes.
class MapListTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Show();
  }

  // A small BMP picture; size and seed tell the maps apart.
  std::string Image(const std::string& name, int width, int height, uint32_t seed = 1) {
    const std::string path = dir.File(name);
    WriteBmpFile(path, width, height, seed);
    return path;
  }

  // The answer must be queued before the menu item fires, because the open dialog takes it from
  // the queue. An empty list acts as a cancelled dialog. FinishJob then waits for the import job
  // and runs its end on this thread.
  void ImportImages(std::vector<std::string> files) {
    openDialog.answers.push_back(std::move(files));
    form->menu.ImportImages1->trigger();
    FinishJob();
  }

  const catalogue::MapCatalogue& Cat() const { return form->document.catalogue; }
  std::string Cell1(int row, int column) const { return Cat().grid1.Cell(row, column); }
  std::string Cell2(int row, int column) const { return Cat().grid2.Cell(row, column); }
  // Row() is the grid's 1-based row, while selectedMap counts from 0. Row 2 goes with selectedMap
  // 1.
  int Row() const { return form->mapList->Widgets().StringGrid1->Row(); }
  // Null when no picture is loaded, as after Remove All.
  const image::WorkingBitmap* Bitmap() const { return form->document.imageHost.workingBitmap.get(); }
  std::string Edit1() const { return form->mapList->Widgets().SCEdit1->text().toStdString(); }
  std::string Edit2() const { return form->mapList->Widgets().SCEdit2->text().toStdString(); }
  bool AnyMarkerVisible() const {
    // Marker slots may be null; those are skipped rather than counted as hidden or shown.
    for (const auto* marker : form->View().markers)
      if (marker && marker->isVisible()) return true;
    return false;
  }

  TempDir dir;
};

TEST_F(MapListTest, ThreeImagesIntoAnEmptyCatalogue) {
  const std::string a = Image("alpha.bmp", 40, 30, 1), b = Image("beta.bmp", 50, 20, 2),
                    c = Image("gamma.bmp", 30, 60, 3);
  ImportImages({a, b, c});
  ASSERT_EQ(Cat().mapCount, 3);
  EXPECT_EQ(Cell1(1, ColName), "alpha");
  EXPECT_EQ(Cell1(2, ColName), "beta");
  EXPECT_EQ(Cell1(3, ColName), "gamma");
  // Column 1 holds the picture's size as width x height.
  EXPECT_EQ(Cell1(2, 1), "50x20");
  EXPECT_EQ(Cell1(3, ColR), "N");
  // A map imported from a picture has no map file, and its map-name cell holds a single space, not
  // an empty string.
  EXPECT_EQ(Cell2(1, ColMname), " ");
  // Thirteen is ten rows plus one per imported map. This matches the 11 rows left after removing
  // an only map and the 10 after Remove All.
  EXPECT_EQ(Cat().grid1.RowCount(), 13);
  EXPECT_EQ(Row(), 1);
  EXPECT_EQ(Cat().selectedMap, 0);
  ASSERT_TRUE(Bitmap());
  EXPECT_EQ(Bitmap()->width, 40);  // the first image is loaded again
  EXPECT_FALSE(AnyMarkerVisible());
  EXPECT_EQ(Edit1(), a);
  EXPECT_EQ(Edit2(), " ");
  // After the import, selecting a row loads its map again.
  EXPECT_TRUE(form->mapList->RowSelectLoads());
  EXPECT_TRUE(messages.messages.empty());
  ASSERT_EQ(openDialog.opened.size(), 1u);
  EXPECT_EQ(openDialog.opened[0].filter, ui::ImageImportFilter());
}

TEST_F(MapListTest, ImportingIntoAListAppendsAndShowsTheFirstNewRow) {
  ImportImages({Image("one.bmp", 10, 10)});
  const std::string two = Image("two.bmp", 12, 10), three = Image("three.bmp", 14, 10);
  ImportImages({two, three});
  ASSERT_EQ(Cat().mapCount, 3);
  // The first of the newly added rows is shown, not the last one, so its 12-pixel-wide picture is
  // loaded.
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(Cat().selectedMap, 1);
  EXPECT_EQ(Bitmap()->width, 12);
  EXPECT_EQ(Edit1(), two);
}

TEST_F(MapListTest, CancelledDialogs) {
  const std::string a = Image("a.bmp", 10, 10), b = Image("b.bmp", 20, 10);
  ImportImages({a, b});
  form->mapList->Widgets().StringGrid1->SetRow(2);
  FinishJob();
  ASSERT_EQ(Cat().selectedMap, 1);

  openDialog.answers.push_back({});  // Import Image(s) cancelled: nothing changes
  form->menu.ImportImages1->trigger();
  FinishJob();
  // After a cancelled import, the row, the count and row loading all stay as they were.
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(Cat().mapCount, 2);
  EXPECT_TRUE(form->mapList->RowSelectLoads());

  openDialog.answers.push_back({});  // Import Map(s) cancelled: back to the row still shown
  form->menu.ImportMaps1->trigger();
  FinishJob();
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(Cat().selectedMap, 1);
  EXPECT_EQ(Edit1(), b);
  EXPECT_EQ(Cat().mapCount, 2);
  EXPECT_TRUE(form->mapList->RowSelectLoads());
  EXPECT_TRUE(messages.messages.empty());

  // Rows load as usual afterwards.
  Click(form->mapList->Widgets().StringGrid1, 1, ColName);
  // The click selects a row, which starts a load job. Until FinishJob runs, the selection and
  // bitmap may still be the old ones.
  FinishJob();
  EXPECT_EQ(Row(), 1);
  EXPECT_EQ(Cat().selectedMap, 0);
  EXPECT_EQ(Bitmap()->width, 10);
  EXPECT_EQ(Edit1(), a);
}

TEST_F(MapListTest, OnlyUnloadableFiles) {
  const std::string missing = dir.File("missing.bmp"), junk = dir.File("junk.png");
  WriteTextFile(junk, "no picture here");
  ImportImages({missing, junk});
  EXPECT_EQ(Cat().mapCount, 0);
  // With no maps the grid still points at row 1, and both file-name edits are empty.
  EXPECT_EQ(Row(), 1);
  EXPECT_EQ(Edit1(), "");
  EXPECT_EQ(Edit2(), "");
  ASSERT_EQ(messages.messages.size(), 2u);
  // The message names the file without its folder, on a second line after a CR LF.
  EXPECT_EQ(messages.messages[0], (Message{"Cannot load image\r\nmissing.bmp", "Error"}));
  // Only the caption of the second error is checked; its text is whatever the decoder reports for
  // the junk file.
  EXPECT_EQ(messages.messages[1].caption, "Error");
  EXPECT_TRUE(form->mapList->RowSelectLoads());
}

TEST_F(MapListTest, NamesLoseTheirLastFourCharacters) {
  const std::string photo = dir.File("photo.jpeg");
  WriteFile(photo, EncodeJpeg(PatternImage(16, 16)));
  const std::string longName = Image("abcdefghijklmn.bmp", 8, 8);
  ImportImages({photo, longName});
  ASSERT_EQ(Cat().mapCount, 2);
  // The cut is four characters, not the extension, so ".jpeg" leaves its dot behind.
  EXPECT_EQ(Cell1(1, ColName), "photo.");
  EXPECT_EQ(Cell1(2, ColName), "abcdefghij");  // and the catalogue keeps 10 of them
}

TEST_F(MapListTest, ImportMapsReadsOnlyMapFileExtensions) {
  const std::string image = Image("valley.bmp", 20, 10);
  // A map file record: the picture's path, its name, Calib=0, then five lines of five zeros.
  const std::string record = "Path=" + image + "\r\nWexaname=valley\r\nCalib=0\r\n" +
                             std::string("0 0 0 0 0\r\n") +
                             "0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n";
  // Both files hold a valid record, so only their extensions can be the reason they are skipped.
  for (const char* name : {"other.txt", "other.gmap.bak"}) WriteTextFile(dir.File(name), record);
  WriteTextFile(dir.File("good.gmap"), record);
  openDialog.answers.push_back({dir.File("other.txt"), dir.File("other.gmap.bak")});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  // Files with other extensions are passed over silently. Nothing is added and no error is shown.
  EXPECT_EQ(Cat().mapCount, 0);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(Edit1(), "");
  ASSERT_EQ(openDialog.opened.size(), 1u);
  EXPECT_EQ(openDialog.opened[0].filter, ui::MapImportFilter);
  // The default extension is stored with its "*." prefix.
  EXPECT_EQ(openDialog.opened[0].defaultExtension, "*.gmap");
  EXPECT_EQ(openDialog.opened[0].fileName, "");
  EXPECT_EQ(openDialog.opened[0].initialDir, "");

  openDialog.answers.push_back({dir.File("good.gmap")});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  ASSERT_EQ(Cat().mapCount, 1);
  EXPECT_EQ(Cell2(1, ColMname), dir.File("good.gmap"));
  EXPECT_EQ(Row(), 1);
  EXPECT_EQ(Cat().selectedMap, 0);
  EXPECT_EQ(Edit2(), dir.File("good.gmap"));
  // The folder of the first chosen file opens the next dialog.
  EXPECT_EQ(form->importer->LastMapDir(), dir.path());
  openDialog.answers.push_back({});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  // The remembered folder is handed to the next dialog as its starting folder.
  EXPECT_EQ(openDialog.opened.back().initialDir, dir.path());
}

TEST_F(MapListTest, ADamagedMapFileEndsTheImportButRowsLoadAgain) {
  const std::string image = Image("valley.bmp", 20, 10);
  // Calib=1 promises point lines, and "x y z w" cannot be read as one, so the reader refuses the
  // file.
  WriteTextFile(dir.File("bad.gmap"), "Path=" + image + "\r\nWexaname=v\r\nCalib=1\r\nx y z w\r\n");
  openDialog.answers.push_back({dir.File("bad.gmap")});
  form->menu.ImportMaps1->trigger();
  FinishJob();
  EXPECT_EQ(messages.messages.size(), 1u);  // the reader's refusal, shown as any command's error
  // Row selection loads again even though the import ended in an error.
  EXPECT_TRUE(form->mapList->RowSelectLoads());
  EXPECT_EQ(Cat().mapCount, 0);
}

// Importing a picture decodes its file once: the map it adds is shown from that decode. A row
// selected later decodes its own picture, so nothing stale is shown.
TEST_F(MapListTest, AnImportedPictureIsDecodedOnce) {
  std::vector<std::string> decoded;
  // The hook records every path the document decodes, so the test can count the decodes.
  form->document.OnDecoding([&](const std::string& path) { decoded.push_back(path); });
  const std::string a = Image("alpha.bmp", 40, 30, 1), b = Image("beta.bmp", 50, 20, 2);
  ImportImages({a});
  EXPECT_EQ(decoded, std::vector<std::string>{a});
  ASSERT_NE(Bitmap(), nullptr);
  EXPECT_EQ(Bitmap()->width, 40);
  ImportImages({b});
  // Importing b decodes only b; a is not decoded again.
  EXPECT_EQ(decoded, (std::vector<std::string>{a, b}));
  form->mapList->Widgets().StringGrid1->SetRow(1);
  FinishJob();
  // Selecting row 1 decodes a again rather than reusing a picture kept from before.
  EXPECT_EQ(decoded, (std::vector<std::string>{a, b, a}));
  EXPECT_EQ(Bitmap()->width, 40);
  EXPECT_EQ(Cat().selectedMap, 0);
}

TEST_F(MapListTest, RemovingTheOnlyMapClearsTheDisplay) {
  ImportImages({Image("only.bmp", 30, 30)});
  // The test puts a picture straight into the view so that it can check the removal clears it.
  form->View().Image1->SetPicture(QImage(30, 30, QImage::Format_RGB32));
  form->menu.RemoveSelected1->trigger();
  FinishJob();
  EXPECT_EQ(Cat().mapCount, 0);
  EXPECT_EQ(Cat().grid1.RowCount(), 11);  // removing never takes a row away
  EXPECT_EQ(Cell1(1, ColName), "");
  EXPECT_FALSE(form->View().Image1->HasPicture());
  EXPECT_FALSE(form->View().Image2->isVisible());
  EXPECT_EQ(Edit1(), "");
  // The point panel's edits go back to "0" and its checkbox is unchecked.
  EXPECT_EQ(form->points->Widgets().SCMaskEdit3->text(), "0");
  EXPECT_EQ(form->points->Widgets().SCMaskEdit4->text(), "0");
  EXPECT_FALSE(form->points->Widgets().SCCheckbox1->isChecked());
}

// Once the display is cleared, neither a scroll nor a real mouse move over the view shows the lens
// again; only selecting a map does.
TEST_F(MapListTest, AClearedDisplayKeepsTheLensHiddenUntilAMapIsSelected) {
  ImportImages({Image("a.bmp", 400, 300), Image("b.bmp", 300, 300)});
  // Two ways to reach a cleared display: remove every map, or select an empty row while maps
  // remain.
  for (const bool removeLast : {false, true}) {
    SCOPED_TRACE(removeLast ? "last map removed" : "empty row selected");
    if (removeLast) {
      // Row 1 is selected first. The first removal then selects the map that followed, and the
      // second removal takes that one too.
      form->mapList->Widgets().StringGrid1->SetRow(1);
      FinishJob();
      form->menu.RemoveSelected1->trigger();
      FinishJob();
      form->menu.RemoveSelected1->trigger();
      FinishJob();
      ASSERT_EQ(Cat().mapCount, 0);
    } else {
      ASSERT_TRUE(form->View().Image2->isVisible());
      // Only two maps exist, so row 5 is empty and selecting it clears the display.
      form->mapList->Widgets().StringGrid1->SetRow(5);
      FinishJob();
    }
    ASSERT_FALSE(form->View().Image2->isVisible());
    // Scrolling alone must not bring the lens (Image2) back.
    form->View().SCScrollbar2->setValue(form->View().SCScrollbar2->value() + 7);
    form->View().SCScrollbar1->setValue(form->View().SCScrollbar1->value() + 3);
    EXPECT_FALSE(form->View().Image2->isVisible());
    const int x = removeLast ? 310 : 300;  // a move to the same place would not be delivered
    QTest::mouseMove(form->windowHandle(), form->View().Image1->mapTo(form.get(), QPoint(x, 250)));
    // The status bar's first panel reports the view x plus the horizontal scroll position, which
    // shows the move was really delivered.
    EXPECT_EQ(form->frame.SCStatusBar1->PanelText(0),
              "X:" + QString::number(x + form->View().Image1->HPos()));
    EXPECT_FALSE(form->View().Image2->isVisible());
    if (!removeLast) {
      // Selecting a real map brings the lens back, showing the hiding was due only to the cleared
      // display.
      form->mapList->Widgets().StringGrid1->SetRow(2);
      FinishJob();
      EXPECT_TRUE(form->View().Image2->isVisible());
    }
  }
}

TEST_F(MapListTest, RemovingRowTwoOfThreeSelectsTheMapThatFollowed) {
  const std::string a = Image("a.bmp", 10, 10), b = Image("b.bmp", 20, 10), c = Image("c.bmp", 30, 10);
  ImportImages({a, b, c});
  // Give map 2 a point: it must leave with its map, map 3's points must come along.
  form->document.catalogue.points[2][1] = {5, 6, 1.5, 2.5, true};
  form->document.catalogue.points[0][0] = {1, 2, 3, 4, true};
  form->mapList->Widgets().StringGrid1->SetRow(2);
  FinishJob();
  form->menu.RemoveSelected1->trigger();
  FinishJob();
  ASSERT_EQ(Cat().mapCount, 2);
  EXPECT_EQ(Cell1(2, ColName), "c");
  EXPECT_EQ(Cell1(3, ColName), "");
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(Cat().selectedMap, 1);
  // c is shown: its picture is 30 pixels wide.
  EXPECT_EQ(Bitmap()->width, 30);
  EXPECT_EQ(Edit1(), c);
  // c's point moved down one map index together with c.
  EXPECT_EQ(Cat().points[1][1].pixelX, 5);
  EXPECT_TRUE(Cat().points[1][1].active);
  EXPECT_EQ(Cat().points[0][0].pixelY, 2);  // other maps keep their points
  // The slot left free at the end is cleared, so no copy of c's point remains there.
  EXPECT_FALSE(Cat().points[2][1].active);
}

TEST_F(MapListTest, RemoveSelectedRowOnAnEmptyRowOnlyEndsARename) {
  ImportImages({Image("a.bmp", 10, 10)});
  // Row 4 is empty, since only one map exists.
  form->mapList->Widgets().StringGrid1->SetRow(4);
  FinishJob();
  // Turning row select off puts the grid in the state of a rename in progress.
  form->mapList->Widgets().StringGrid1->SetRowSelect(false);
  form->menu.RemoveSelected1->trigger();
  FinishJob();
  EXPECT_EQ(Cat().mapCount, 1);
  EXPECT_EQ(Cell1(1, ColName), "a");
  // Row select is back on and no rename is armed, while the map itself remains.
  EXPECT_TRUE(form->mapList->Widgets().StringGrid1->RowSelect());
  EXPECT_FALSE(form->mapList->RenameArmed());
}

TEST_F(MapListTest, RenameByDoubleClickAndTheClickThatEndsIt) {
  const std::string a = Image("first.bmp", 10, 10), b = Image("second.bmp", 20, 10);
  ImportImages({a, b});
  // A release on another column arms nothing.
  Click(form->mapList->Widgets().StringGrid1, 1, 1);
  EXPECT_FALSE(form->mapList->RenameArmed());
  // A release on the name column of the selected row arms a rename.
  Click(form->mapList->Widgets().StringGrid1, 1, ColName);
  EXPECT_TRUE(form->mapList->RenameArmed());
  Click(form->mapList->Widgets().StringGrid1, 1, ColName, /*twice=*/true);
  // Row select is turned off while the name cell's editor is open.
  ASSERT_FALSE(form->mapList->Widgets().StringGrid1->RowSelect());
  // The name cell's editor is open; what is typed becomes the name, without the catalogue's limit of 10.
  auto* editor = form->mapList->Widgets().StringGrid1->viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);
  editor->setText("Long new name");
  // Return ends the edit and commits the typed text.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(editor, &enter);
  ProcessEvents();  // the view commits a finished edit from the event loop
  EXPECT_EQ(Cell1(1, ColName), "Long new name");
  EXPECT_EQ(Cell1(2, ColName), "second");

  // The first click on another row only ends the rename.
  Click(form->mapList->Widgets().StringGrid1, 2, ColName);
  EXPECT_TRUE(form->mapList->Widgets().StringGrid1->RowSelect());
  // The click ended the rename only. No new row is selected and no load is started, so FinishJob
  // is not needed.
  EXPECT_EQ(Row(), 1);
  EXPECT_EQ(Cat().selectedMap, 0);
  // The next one selects.
  Click(form->mapList->Widgets().StringGrid1, 2, ColName);
  FinishJob();
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(Cat().selectedMap, 1);
  EXPECT_EQ(Edit1(), b);
}

TEST_F(MapListTest, ADoubleClickWithoutTheArmingReleaseRenamesNothing) {
  ImportImages({Image("a.bmp", 10, 10), Image("b.bmp", 10, 10)});
  Click(form->mapList->Widgets().StringGrid1, 2, 2, /*twice=*/true);  // size column
  EXPECT_TRUE(form->mapList->Widgets().StringGrid1->RowSelect());
  form->mapList->Widgets().StringGrid1->SetRow(5);
  FinishJob();
  // A double click on the name column of an empty row arms nothing either.
  Click(form->mapList->Widgets().StringGrid1, 5, ColName, true);  // an empty row
  EXPECT_FALSE(form->mapList->RenameArmed());
  EXPECT_TRUE(form->mapList->Widgets().StringGrid1->RowSelect());
}

TEST_F(MapListTest, RemoveAllResetsEverything) {
  ImportImages({Image("a.bmp", 300, 300), Image("b.bmp", 400, 300)});
  form->document.catalogue.points[0][0] = {7, 8, 9, 10, true};
  // The scroll positions are set away from zero so the check can show that Remove All resets them.
  form->View().SCScrollbar1->setValue(40);
  form->View().SCScrollbar2->setValue(-30);
  // The unsaved-changes question is answered with Discard. Remove All then finishes without a job,
  // so the checks that follow need no FinishJob.
  unsavedQuestion.answers.push_back(ui::UnsavedAnswer::Discard);
  form->menu.RemoveAll1->trigger();
  EXPECT_EQ(form->View().SCScrollbar1->value(), 0);
  EXPECT_EQ(form->View().SCScrollbar2->value(), 0);
  EXPECT_EQ(Cat().mapCount, 0);
  EXPECT_EQ(Cat().selectedMap, 0);
  EXPECT_EQ(Cat().grid1.RowCount(), 10);
  EXPECT_EQ(Cat().grid2.RowCount(), 10);
  // Row 0 keeps, or gets back, its header texts.
  EXPECT_EQ(Cell1(0, ColName), "Img Name");
  EXPECT_EQ(Cell1(0, ColR), "R");
  EXPECT_EQ(Cell2(0, ColMname), "Mname");
  EXPECT_EQ(Cell1(1, ColName), "");
  EXPECT_EQ(Bitmap(), nullptr);
  EXPECT_FALSE(form->View().Image1->HasPicture());
  EXPECT_FALSE(AnyMarkerVisible());
  EXPECT_FALSE(Cat().points[0][0].active);
  EXPECT_EQ(form->points->Widgets().SCMaskEdit3->text(), "0");
  EXPECT_EQ(form->points->Widgets().SCMaskEdit4->text(), "0");
  EXPECT_FALSE(form->points->Widgets().SCCheckbox1->isChecked());
  // Both point-panel combo boxes go back to their first entry.
  EXPECT_EQ(form->points->Widgets().SCCombobox1->currentIndex(), 0);
  EXPECT_EQ(form->points->Widgets().SCCombobox2->currentIndex(), 0);
  // And the list takes maps again.
  ImportImages({Image("c.bmp", 10, 10)});
  EXPECT_EQ(Cat().mapCount, 1);
  EXPECT_EQ(Bitmap()->width, 10);
}

TEST_F(MapListTest, TheTwentySecondMapIsRefusedOnce) {
  std::vector<std::string> files;
  for (int i = 0; i < 20; ++i) files.push_back(Image("m" + std::to_string(i) + ".bmp", 8, 8, uint32_t(i)));
  ImportImages(files);
  ASSERT_EQ(Cat().mapCount, 20);
  ImportImages({Image("x21.bmp", 8, 8), Image("x22.bmp", 8, 8), Image("x23.bmp", 8, 8)});
  // x21 is accepted while x22 and x23 are refused, so these assertions require MaxMaps to be 21.
  EXPECT_EQ(Cat().mapCount, catalogue::MaxMaps);
  EXPECT_EQ(Cell1(21, ColName), "x21");
  // Two files are refused, but the full-catalogue message is shown only once.
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], (Message{catalogue::CatalogueFullMessage, "Error"}));
  EXPECT_EQ(Row(), 21);
  // Row 21 is selected and loaded, the first row added by this import.
  EXPECT_EQ(Cat().selectedMap, 20);
}

TEST_F(MapListTest, SaveSelectedAndSaveAllWriteTheirRows) {
  const std::string a = Image("a.bmp", 10, 10), b = Image("b.bmp", 20, 10);
  ImportImages({a, b});
  form->mapList->Widgets().StringGrid1->SetRow(2);
  FinishJob();
  saveDialog.answers.push_back({dir.File("selected")});  // typed without extension
  // The item triggered here is the one that saves the selected map; the save runs at once, so the
  // file can be read right after.
  form->menu.RemoveSelected3->trigger();
  const std::string one = ReadTextFile(dir.File("selected.gmap"));
  // The file must start with b's record, whose name comes from b's file name.
  EXPECT_EQ(one.rfind("Path=" + b + "\r\nWexaname=b\r\nCalib=0\r\n", 0), 0u);
  // The saved file holds only one record.
  EXPECT_EQ(one.find("Path=", 1), std::string::npos);
  ASSERT_EQ(saveDialog.opened.size(), 1u);
  EXPECT_EQ(saveDialog.opened[0].filter, "Wexa map files (*.gmap)|*.gmap");
  EXPECT_EQ(saveDialog.opened[0].defaultExtension, "*.gmap");

  saveDialog.answers.push_back({dir.File("all.gmap")});
  form->menu.SaveAllMaps1->trigger();
  const std::string all = ReadTextFile(dir.File("all.gmap"));
  // Save All writes the records in row order, so a's record comes first.
  EXPECT_EQ(all.find("Path=" + a), 0u);
  EXPECT_NE(all.find("Path=" + b), std::string::npos);

  saveDialog.answers.push_back({});  // cancelled: nothing written
  form->menu.SaveAllMaps1->trigger();
  // A cancelled dialog must not produce a file whose name is only the added extension.
  EXPECT_FALSE(std::filesystem::exists(dir.File(".gmap")));
}

}  // namespace
}  // namespace karovel::testing
