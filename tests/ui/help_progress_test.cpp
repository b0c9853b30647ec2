/*
 * Checks the Help and About message texts exactly and that neither command changes the document,
 * and follows the progress bar through simulated and real loads. It also covers refusal of resizes
 * below the minimum outer height, the panel layout after a resize, and the error display that
 * wraps each command. ProgressTest wraps the window's progress callback so each report records the
 * bar's value and visibility after the window has handled it. The error tests check that one
 * failing command shows one message and the next command still runs.
 */
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "base/platform_error.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/error_display.h"

namespace karovel::testing {
namespace {

using HelpAboutTest = WindowTest;

// The text uses CRLF line ends, and the guide path is joined from the build's KAROVEL_SOURCE_DIR
// literal.
TEST_F(HelpAboutTest, HelpTextByteForByte) {
  form->menu.Help1->trigger();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].caption, "Help");
  const std::string& text = messages.messages[0].text;
  const std::string expected =
      "For more help, read the user guide that comes with the program: " KAROVEL_SOURCE_DIR
      "/docs/USER-GUIDE.md\r\n\r\n\r\n"
      "Definitions:\r\nImage: uncalibrated bitmap image (jpeg, gif, bmp)\r\n"
      "Map: The Image(s) and calibration info\r\n"
      "     The map contains calib. data and link to the image(s)\r\n\r\n"
      "Usage:\r\na) Import image(s)\r\nb) Create calibration points (2-5) for each image\r\n"
      "use more points and larger distance between points for accuracy\r\nc) Click \"calibrate\"\r\n"
      "When map is calibrated the \"Y\" appears in the grid\r\n"
      "The calibrated map can be saved/loaded via \"File-Map\" menu\r\n"
      "When all images are calibrated, click \"Create RMP\" menu\r\n\r\n"
      "Misc.:\r\nTo change name in the grid (map) dbl click the cell in the grid \r\n"
      "To move image use scrollbars or hold left button and move the mouse\r\n"
      "To insert calibration point dbl click on the image\r\n"
      "To remove calibration point uncheck checkbox\r\n"
      "To see how all maps are located relative to each other click \"Overview Maps\"\r\n";
  EXPECT_EQ(text, expected);
}

TEST_F(HelpAboutTest, AboutTextByteForByte) {
  form->menu.About1->trigger();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].caption, "About");
  EXPECT_EQ(
      messages.messages[0].text,
      "Karovel \r\nversion 1.5\r\n\r\nMade by the Karovel developers; the user guide is " KAROVEL_SOURCE_DIR
      "/docs/USER-GUIDE.md\r\n\r\n\r\n");
}

TEST_F(HelpAboutTest, BothChangeNothing) {
  form->menu.Help1->trigger();
  form->menu.About1->trigger();
  EXPECT_EQ(form->document.catalogue.mapCount, 0);
  // Row 1 is the grid's starting row, so neither command moved it.
  EXPECT_EQ(form->mapList->Widgets().StringGrid1->Row(), 1);
  EXPECT_EQ(messages.messages.size(), 2u);
}

class ProgressTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Show();
    // Record what the bar shows at each report, after the window's own handling.
    auto show = form->progress.show;
    form->progress.show = [this, show](int32_t percent, bool visible) {
      show(percent, visible);
      seen.push_back({form->frame.SCProgress1->value(), form->frame.SCProgress1->isVisible()});
    };
  }
  std::vector<std::pair<int, bool>> seen;
};

TEST_F(ProgressTest, SimulatedLoadShowsFiveThenPercentagesThenHides) {
  // Starting shows 5 rather than its 0, and Ending hides the bar and sets it back to 5 rather than
  // 100.
  ShowLoadStage(form->progress, LoadStage::Starting, 0);
  ShowLoadStage(form->progress, LoadStage::Running, 30);
  ShowLoadStage(form->progress, LoadStage::Running, 80);
  ShowLoadStage(form->progress, LoadStage::Ending, 100);
  using V = std::vector<std::pair<int, bool>>;
  EXPECT_EQ(seen, (V{{5, true}, {30, true}, {80, true}, {5, false}}));
  EXPECT_EQ(form->progress.progressPercent, 5);
  EXPECT_FALSE(form->progress.progressVisible);
  // Hiding the progress bar leaves the status bar beside it visible.
  EXPECT_TRUE(form->frame.SCStatusBar2->isVisible());
}

TEST_F(ProgressTest, ARealLoadShowsItsStagesOnTheBar) {
  TempDir dir;
  const std::string path = dir.File("big.ppm");
  // A binary PPM header for 300 by 200 with max value 255, followed by 300 * 200 * 3 filler bytes.
  std::string ppm = "P6\n300 200\n255\n";
  ppm.append(300 * 200 * 3, '\x40');
  WriteTextFile(path, ppm);
  form->OpenFiles({path});
  FinishJob();
  ASSERT_EQ(form->document.catalogue.mapCount, 1);
  // The real load must report at least the start and the end, whatever stages come between.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), std::make_pair(5, true));
  EXPECT_EQ(seen.back(), std::make_pair(5, false));
  EXPECT_FALSE(form->frame.SCProgress1->isVisible());
}

TEST_F(ProgressTest, UpdateProgressPutsTheValuesOnTheBar) {
  form->progress.progressPercent = 42;
  form->progress.progressVisible = true;
  // UpdateProgress copies both fields to the bar and goes through the wrapped callback once.
  form->progress.UpdateProgress();
  EXPECT_EQ(form->frame.SCProgress1->value(), 42);
  EXPECT_TRUE(form->frame.SCProgress1->isVisible());
  EXPECT_EQ(seen.size(), 1u);
}

using ResizeTest = WindowTest;

TEST_F(ResizeTest, BelowMinimumHeightIsRefusedWidthIncluded) {
  Show();
  form->resize(1000, 700);
  ProcessEvents();
  ASSERT_EQ(form->size(), QSize(1000, 700));
  // Lowering the height below the limit refuses the whole resize, width included.
  form->resize(700, 500);
  ProcessEvents();
  EXPECT_EQ(form->size(), QSize(1000, 700));
  // The frame height is the title bar and borders, so this size makes the outer height exactly the
  // minimum.
  const int frame = form->frameGeometry().height() - form->height();
  form->resize(300, app::MinimumOuterHeight - frame);
  ProcessEvents();
  EXPECT_EQ(form->size(), QSize(300, app::MinimumOuterHeight - frame));
  // Only outer height counts: 620 passes and 619 fails at any width.
  EXPECT_TRUE(app::FormCanResize(10, 620));
  EXPECT_FALSE(app::FormCanResize(5000, 619));
}

TEST_F(ResizeTest, LayoutFollowsTheNewSize) {
  Show();
  form->resize(1000, 700);
  ProcessEvents();
  const QSize client = form->frame.clientArea->size();
  // Panel1 is 201 wide on the right and leaves 20 pixels at the bottom; the image fills the rest
  // less 22 by 24.
  EXPECT_EQ(form->frame.Panel1->geometry(), QRect(client.width() - 201, 0, 201, client.height() - 20));
  EXPECT_EQ(form->View().Image1->size(), QSize(client.width() - 201 - 22, client.height() - 24));
  EXPECT_EQ(form->points->Widgets().SCTabControl1->y() + 287 + 20, form->frame.Panel1->height());
}

// The general error display sits at each command's boundary: a command that fails through the menu
// shows the failure once and the program goes on; nothing reaches Qt's event delivery.
TEST_F(WindowTest, AFailingCommandShowsItsErrorAndTheNextCommandRuns) {
  TempDir dir;
  const std::string image = dir.File("a.bmp");
  WriteBmpFile(image, 8, 8);
  openDialog.answers.push_back({image});
  Show();
  form->menu.ImportImages1->trigger();
  FinishJob();
  // The folder does not exist, so saving there must fail.
  const std::string unwritable = dir.File("no-such-folder/all.gmap");
  saveDialog.answers.push_back({unwritable});
  EXPECT_NO_THROW(form->menu.SaveAllMaps1->trigger());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].caption, ui::ErrorCaption);
  // The message includes the path that failed.
  EXPECT_NE(messages.messages[0].text.find(unwritable), std::string::npos);
  // A further command still runs and adds its own message.
  form->menu.Help1->trigger();
  EXPECT_EQ(messages.messages.size(), 2u);
}

TEST(ErrorDisplayTest, RunCommandShowsWhatEscapesTheHandler) {
  RecordingMessageSink errors;
  // RunCommand returns true when the action finishes and false when it throws; each throw gives
  // one message under ErrorCaption.
  EXPECT_TRUE(ui::RunCommand(errors, [] {}));
  EXPECT_FALSE(ui::RunCommand(errors, [] { throw PlatformError("Cannot open file x.gmap"); }));
  // Even a thrown value that is not an exception gets a message, made by ErrorDisplayText.
  EXPECT_FALSE(ui::RunCommand(errors, [] { throw 7; }));
  ASSERT_EQ(errors.messages.size(), 2u);
  EXPECT_EQ(errors.messages[0], (RecordingMessageSink::Message{"Cannot open file x.gmap", ui::ErrorCaption}));
  EXPECT_EQ(errors.messages[1].text, ui::ErrorDisplayText(std::make_exception_ptr(7)));
}

TEST(ErrorDisplayTest, OutOfMemoryAndEmptyTextsReadWell) {
  EXPECT_EQ(ui::ErrorDisplayText(std::bad_alloc()), "Out of memory");
  // An empty exception text is replaced by a general message.
  EXPECT_EQ(ui::ErrorDisplayText(std::runtime_error("")), "An unexpected error occurred");
  EXPECT_EQ(ui::ErrorDisplayText(std::runtime_error("Stream write error")), "Stream write error");
}

}  // namespace
}  // namespace karovel::testing
