// A job on the worker thread: the window goes on answering, shows the job's progress, disables what
// would change the catalogue, and Escape cancels. The job here is held until it is cancelled, so that
// nothing depends on how fast a real build runs.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "base/platform_error.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/map_list_rules.h"

namespace karovel::testing {
namespace {

using JobWindowTest = WindowTest;

// Runs until cancelled (or, should the cancel never come, gives up after many steps).
void HeldJob(Progress& progress, std::promise<void>& started) {
  progress.progressPercent = 40;
  progress.progressVisible = true;
  progress.UpdateProgress();
  started.set_value();
  for (int step = 0; step < 1000000; ++step) {
    progress.CheckCancel();
    std::this_thread::yield();
  }
}

TEST_F(JobWindowTest, TheWindowAnswersWhileAJobRunsAndEscapeCancelsIt) {
  Show();
  QApplication::setActiveWindow(form.get());
  std::promise<void> started;
  std::optional<ui::JobEnd> ended;
  const std::string line = "The job was cancelled";
  form->jobs->Queue([&](Progress& p) { HeldJob(p, started); },
                    [&](const ui::JobEnd& end) {
                      ended = end;
                      form->EndJob(end, line);
                    });
  started.get_future().wait();
  bool fired = false;
  QTimer::singleShot(0, form.get(), [&] { fired = true; });
  ProcessEvents();
  EXPECT_TRUE(fired);
  ASSERT_TRUE(form->jobs->Running());
  EXPECT_TRUE(form->frame.SCProgress1->isVisible());
  EXPECT_EQ(form->frame.SCProgress1->value(), 40);
  EXPECT_FALSE(form->mapList->Widgets().StringGrid1->isEnabled());
  EXPECT_TRUE(form->menu.Overview1->isEnabled());
  EXPECT_TRUE(form->View().SCScrollbar1->isEnabled());
  EXPECT_TRUE(form->frame.CancelJob1->isVisible());
  EXPECT_EQ(form->frame.CancelJob1->geometry(), form->frame.Bevel3->geometry());  // nothing else moved for it
  // Commands given meanwhile wait for the job: no dialog opens until it has ended, then each in turn.
  for (const char* keys : {"Ctrl+I", "Ctrl+M"})
    QTest::keySequence(form.get(), QKeySequence(QString::fromLatin1(keys)));
  ProcessEvents();
  EXPECT_TRUE(openDialog.opened.empty());
  EXPECT_FALSE(form->acceptDrops());

  QTest::keyClick(form->View().Image1, Qt::Key_Escape);
  FinishJob();
  ASSERT_EQ(openDialog.opened.size(), 2u);
  EXPECT_EQ(openDialog.opened[0].filter, ui::ImageImportFilter());
  EXPECT_EQ(openDialog.opened[1].filter, ui::MapImportFilter);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->cancelled);
  EXPECT_FALSE(ended->error);
  EXPECT_FALSE(form->frame.SCProgress1->isVisible());
  EXPECT_TRUE(form->frame.JobLine1->isVisible());
  EXPECT_EQ(form->frame.JobLine1->toolTip().toStdString(), line);
  // A place of its own: the whole line, over neither the cursor's read-out nor a menu item.
  EXPECT_EQ(form->frame.JobLine1->text().toStdString(), line);
  const auto onScreen = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint()), w->size()); };
  EXPECT_FALSE(onScreen(form->frame.JobLine1).intersects(onScreen(form->frame.SCStatusBar2)));
  for (QAction* item : form->menu.MainMenu1->actions())
    EXPECT_FALSE(form->frame.JobLine1->geometry().intersects(form->menu.MainMenu1->actionGeometry(item)));
  EXPECT_TRUE(form->menu.File1->menuAction()->isEnabled());
  EXPECT_TRUE(form->mapList->Widgets().StringGrid1->isEnabled());
  EXPECT_FALSE(form->frame.CancelJob1->isVisible());
  EXPECT_TRUE(messages.messages.empty());
}

// A job's failure reaches the window as its result and is shown once, as the general error display does.
TEST_F(JobWindowTest, AJobsErrorIsShownOnTheWindowsThread) {
  Show();
  form->jobs->Queue([](Progress&) { throw PlatformError("Cannot create file /x/y.rmp"); },
                    [&](const ui::JobEnd& end) { EXPECT_FALSE(form->EndJob(end, "")); });
  FinishJob();
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], (RecordingMessageSink::Message{"Cannot create file /x/y.rmp", "Error"}));
  EXPECT_FALSE(form->frame.JobLine1->isVisible());
}

// Two maps in the list, the first shown; selecting the second holds its decode on the worker until the
// window's thread has run `during` (from a timer, which fires only while the window answers).
class LoadWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Show();
    QApplication::setActiveWindow(form.get());
    WriteBmpFile(first, 60, 40, 1);
    WriteBmpFile(second, 50, 30, 2);
    form->OpenFiles({first, second});
    FinishJob();
    ASSERT_EQ(form->document.catalogue.mapCount, 2);
    ASSERT_EQ(form->document.catalogue.selectedMap, 0);
  }

  void SelectSecondWhileHeld(const std::function<void()>& during) {
    std::atomic<bool> released{false};
    form->document.OnDecoding([&](const std::string&) {
      for (int wait = 0; wait < 10000 && !released && !form->jobs->CancelAsked(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    QTimer::singleShot(0, form.get(), [&] {
      loadRanMeanwhile = form->jobs->Running() && form->frame.CancelJob1->isVisible() &&
                         !form->mapList->Widgets().StringGrid1->isEnabled();
      during();
      released = true;
    });
    form->mapList->Widgets().StringGrid1->SetRow(2);
    FinishJob();
    form->document.OnDecoding(nullptr);
  }

  TempDir dir;
  const std::string first = dir.File("first.bmp"), second = dir.File("second.bmp");
  bool loadRanMeanwhile = false;
};

TEST_F(LoadWindowTest, EscapeDuringALoadCancelsItQuietly) {
  const std::string namesBefore = form->document.catalogue.Name(0) + "|" + form->document.catalogue.Name(1);
  SelectSecondWhileHeld([&] { QTest::keyClick(form->View().Image1, Qt::Key_Escape); });
  EXPECT_TRUE(loadRanMeanwhile);
  EXPECT_FALSE(form->jobs->Running());
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_TRUE(form->frame.JobLine1->isVisible());
  EXPECT_EQ(form->frame.JobLine1->toolTip().toStdString(), app::LoadCancelledLine(second));
  EXPECT_TRUE(image::LoadCancelled(form->document.imageHost));
  EXPECT_EQ(form->document.imageHost.workingBitmap, nullptr);
  // No map is shown, so the point panel edits none.
  EXPECT_FALSE(form->document.catalogue.HasMap(form->document.catalogue.selectedMap + 1));
  EXPECT_EQ(form->document.catalogue.mapCount, 2);
  EXPECT_EQ(form->document.catalogue.Name(0) + "|" + form->document.catalogue.Name(1), namesBefore);
  EXPECT_TRUE(form->menu.File1->menuAction()->isEnabled());
  EXPECT_TRUE(form->menu.Overview1->isEnabled());
  EXPECT_FALSE(form->frame.SCProgress1->isVisible());

  // Calibrate and Remove do nothing then, and each says why, naming the map.
  for (QPushButton* button : {form->points->Widgets().SCButton1, form->points->Widgets().SCButton2}) {
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(messages.messages.size(), 1u) << button->text().toStdString();
    EXPECT_NE(messages.messages[0].text.find(form->document.catalogue.Name(1)), std::string::npos);
    messages.messages.clear();
  }

  // The view shows no picture now, so a double click places no point; once a map is shown again, it does.
  EXPECT_FALSE(form->View().Image1->HasPicture());
  const auto doubleClick = [&] {
    QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {},
                       form->View().Image1->mapTo(form.get(), QPoint(20, 10)));
  };
  doubleClick();
  for (int map = 0; map < 2; ++map)
    EXPECT_FALSE(form->document.catalogue.points[size_t(map)][0].active) << map;
  form->mapList->Widgets().StringGrid1->SetRow(1);
  FinishJob();
  doubleClick();
  EXPECT_TRUE(form->document.catalogue.points[0][0].active);
}

// Closing the window during a load, by its close box or by Exit, cancels the load, then closes as usual
// once the load has ended.
class CloseDuringLoadTest : public LoadWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseDuringLoadTest, CancelsTheLoadThenCloses) {
  const bool byExit = GetParam();
  unsavedQuestion.answers.push_back(ui::UnsavedAnswer::Discard);
  bool closedAtOnce = false;
  SelectSecondWhileHeld([&] {
    if (byExit)
      form->menu.Exit1->trigger();
    else
      closedAtOnce = form->close();
    closedAtOnce = closedAtOnce || !form->isVisible();
  });
  EXPECT_TRUE(loadRanMeanwhile);
  EXPECT_FALSE(closedAtOnce);
  EXPECT_TRUE(image::LoadCancelled(form->document.imageHost));
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(unsavedQuestion.asked, 1);
  EXPECT_TRUE(messages.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringLoadTest, ::testing::Bool());

}  // namespace
}  // namespace karovel::testing
