// Undo of the points, the shortcuts and mnemonics, dropped files and the Reference Points window,
// driven by the platform's own key, mouse and drop events, offscreen.
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/point_table.h"

namespace karovel::testing {
namespace {

class PointsWindowTest : public ActiveWindowTest {
 protected:
  void TearDown() override {
    if (form && form->points->Table()) form->points->Table()->hide();
    ActiveWindowTest::TearDown();
  }

  std::string Picture(const char* name) {
    const std::string path = dir.File(name);
    WriteFile(path, EncodePng(PatternImage(300, 200)));
    return path;
  }
  void ImportPicture() {
    openDialog.answers.push_back({Picture("scan.png")});
    form->menu.ImportImages1->trigger();
    FinishJob();
    ASSERT_EQ(form->document.catalogue.mapCount, 1);
  }

  TempDir dir;
};

// Each change to the points is one step: Ctrl+Z walks back, Ctrl+Y and Ctrl+Shift+Z forward, and the
// panel and the markers follow; typing in an edit keeps Ctrl+Z for the edit.
TEST_F(PointsWindowTest, CtrlZUndoesEachChangeOfThePointsAndRedoReturnsIt) {
  ImportPicture();
  DoubleClick(form->View().Image1, QPoint(30, 40));
  const int placedX = Point(0).pixelX;
  ASSERT_TRUE(Point(0).active);
  Click(form->points->Widgets().SCMaskEdit3, form->points->Widgets().SCMaskEdit3->rect().center());
  Key(Qt::Key_A, Qt::ControlModifier);
  Type("55");
  Key(Qt::Key_Return);
  ASSERT_EQ(Point(0).pixelX, 55);
  Click(form->points->Widgets().SCCheckbox1,
        form->points->Widgets().SCCheckbox1->rect().center());  // takes the focus from the edit
  ASSERT_FALSE(Point(0).active);
  ASSERT_FALSE(form->View().markers[0]->isVisible());
  EXPECT_EQ(form->document.History().UndoSteps(0), 3u);

  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(Point(0).active);
  EXPECT_TRUE(form->points->Widgets().SCCheckbox1->isChecked());
  EXPECT_TRUE(form->View().markers[0]->isVisible());
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Point(0).pixelX, placedX);
  EXPECT_EQ(form->points->Widgets().SCMaskEdit3->text(), QString::number(placedX));
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(Point(0).active);
  EXPECT_EQ(Point(0).pixelX, 0);
  Key(Qt::Key_Z, Qt::ControlModifier);  // nothing left
  EXPECT_EQ(Point(0).pixelX, 0);

  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Point(0).pixelX, placedX);
  EXPECT_TRUE(Point(0).active);
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Point(0).pixelX, 55);
  EXPECT_EQ(form->document.History().RedoSteps(0), 1u);

  // Typing in an edit: Ctrl+Z is the edit's own undo, no step of the points.
  Click(form->points->Widgets().SCMaskEdit3, form->points->Widgets().SCMaskEdit3->rect().center());
  Key(Qt::Key_End);
  Type("1");
  ASSERT_EQ(Point(0).pixelX, 551);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form->points->Widgets().SCMaskEdit3->text(), QStringLiteral("55"));
  EXPECT_EQ(Point(0).pixelX, 55);
  EXPECT_EQ(form->document.History().RedoSteps(0), 1u);

  // Removing the map ends its history.
  form->menu.RemoveSelected1->trigger();
  FinishJob();
  EXPECT_EQ(form->document.History().UndoSteps(0), 0u);
  EXPECT_EQ(form->document.History().RedoSteps(0), 0u);
}

// The common commands' shortcuts reach them from anywhere in the window, the point panel's edits too,
// and Alt+F opens File.
TEST_F(PointsWindowTest, ShortcutsAndMnemonicsReachTheirCommands) {
  Click(form->points->Widgets().SCMaskEdit1, form->points->Widgets().SCMaskEdit1->rect().center());
  ASSERT_EQ(QApplication::focusWidget(), form->points->Widgets().SCMaskEdit1);
  QAction* calibrate = form->findChild<QAction*>(QStringLiteral("Calibrate1"));
  ASSERT_NE(calibrate, nullptr);
  for (QAction* command : {form->menu.ImportImages1, form->menu.ImportMaps1, form->menu.SaveAllMaps1,
                           form->menu.Action1, calibrate}) {
    ASSERT_FALSE(command->shortcut().isEmpty()) << ShownCaption(command->text());
    QSignalSpy triggered(command, &QAction::triggered);
    QTest::keySequence(Window(), command->shortcut());
    EXPECT_EQ(triggered.count(), 1) << ShownCaption(command->text());
    ProcessEvents();
  }
  Key(Qt::Key_F, Qt::AltModifier);
  ProcessEvents();
  EXPECT_TRUE(form->menu.File1->isVisible());
  form->menu.File1->hide();
}

// Pictures and map files dropped together: the pictures become maps as Import Image(s) adds them, the
// map file's map is read as Import Map(s) reads it.
TEST_F(PointsWindowTest, DroppedPicturesAndMapFilesAreImported) {
  const std::string picture = Picture("dropped.png");
  const std::string mapFile = dir.File("valley.gmap");
  WriteTextFile(mapFile, "Path=" + Picture("valley.png") + "\r\nWexaname=valley\r\nCalib=0\r\n" +
                             "0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n0 0 0 0 0\r\n");
  EXPECT_TRUE(DropOn(form->View().Image1, {mapFile, picture}));
  FinishJob();
  EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
  ASSERT_EQ(form->document.catalogue.mapCount, 2);
  EXPECT_EQ(form->document.catalogue.Name(0), "dropped");
  EXPECT_EQ(form->document.catalogue.Name(1), "valley");
  EXPECT_EQ(form->document.catalogue.grid2.Cell(2, catalogue::ColMname), mapFile);
  EXPECT_TRUE(form->mapList->RowSelectLoads());
}

// The Reference Points window opens beside the main window, follows what is typed, and a click on a
// row makes its point the current one.
TEST_F(PointsWindowTest, ReferencePointsWindowFollowsThePointsAndChoosesATab) {
  ImportPicture();
  form->document.catalogue.points[0][2] = {120, 80, 47.5, 8.25, true};
  form->menu.ReferencePoints1->trigger();
  ASSERT_NE(form->points->Table(), nullptr);
  ASSERT_TRUE(form->points->Table()->isVisible());
  // To the right of the main window, as far as the screen allows.
  EXPECT_GT(form->points->Table()->x(), form->x());
  EXPECT_TRUE(form->screen()->availableGeometry().contains(form->points->Table()->frameGeometry().topLeft()));
  QTableWidget* table = form->points->Table()->Table();
  EXPECT_EQ(table->item(2, catalogue::PointX)->text(), QStringLiteral("120"));

  const QRect row = table->visualItemRect(table->item(2, catalogue::PointNumber));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(form->points->CurrentPoint(), 2);
  EXPECT_EQ(form->points->Widgets().SCMaskEdit3->text(), QStringLiteral("120"));

  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Click(form->points->Widgets().SCMaskEdit4, form->points->Widgets().SCMaskEdit4->rect().center());
  Key(Qt::Key_End);
  Type("5");
  EXPECT_EQ(table->item(2, catalogue::PointY)->text(), QStringLiteral("805"));
}

}  // namespace
}  // namespace karovel::testing
