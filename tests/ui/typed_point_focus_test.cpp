// A value typed into the point panel lands on the point shown while it was typed, whatever the user does
// next, and the first click into a field selects its text, whatever came before it: real mouse and key
// events on the window, a real modal box that deactivates it.
#include <QGuiApplication>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/window_fixture.h"
#include "ui/point_table.h"

namespace karovel::testing {
namespace {

class TypedPointFocusTest : public ActiveWindowTest {
 protected:
  void TearDown() override {
    if (form && form->points->Table()) form->points->Table()->hide();
    ActiveWindowTest::TearDown();
  }
  // Waits until the platform has made window the focus window, as a window manager does.
  static void Activate(QWidget* window) {
    window->activateWindow();
    for (int i = 0; i < 200 && QGuiApplication::focusWindow() != window->windowHandle(); ++i) QTest::qWait(5);
    ASSERT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
  }
  TempDir dir;
};

// Each row: what came before the click into point 1's longitude field (with the focus left in that field,
// its text not selected, unless the row moves it), and what the user does after typing there.
TEST_F(TypedPointFocusTest, ATypedValueIsStoredOnItsPointBeforeTheNextAction) {
  const std::string path = dir.File("scan.png");
  WriteFile(path, EncodePng(PatternImage(300, 200)));
  openDialog.answers.push_back({path});
  form->menu.ImportImages1->trigger();
  FinishJob();
  QLineEdit* longitude = form->points->Widgets().SCMaskEdit2;
  QTabBar* tabs = form->points->Widgets().SCTabControl1->Tabs();
  const auto modalBox = [&] {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Box"), QMessageBox::Ok,
                    form.get());
    QTimer::singleShot(0, &box, [&box] {
      if (QTest::qWaitForWindowActive(&box)) QTest::keyClick(&box, Qt::Key_Escape);
    });
    box.exec();
    Activate(form.get());
  };
  const auto otherWindow = [&] {
    form->menu.ReferencePoints1->trigger();
    Activate(form->points->Table());
    Activate(form.get());
  };
  struct Sequence {
    const char* name;
    std::function<void()> before, after;
  };
  const Sequence sequences[] = {
      {"a modal box, a tab clicked", modalBox, [&] { Click(tabs, tabs->tabRect(1).center()); }},
      {"another window, the view double-clicked", otherWindow,
       [&] { DoubleClick(form->View().Image1, QPoint(30, 40)); }},
      {"the view, a shortcut that saves", [&] { Click(form->View().Image1); },
       [&] {
         saveDialog.answers.push_back({dir.File("maps.gmap")});
         Key(Qt::Key_S, Qt::ControlModifier);
         FinishJob();
         EXPECT_FALSE(form->document.HasUnsaved());
       }},
      {"a modal box, the close cancelled", modalBox,
       [&] {
         unsavedQuestion.answers.push_back(ui::UnsavedAnswer::Cancel);
         form->close();
       }},
  };
  for (const Sequence& s : sequences) {
    Point(0) = {};
    Point(1) = {};
    form->points->Widgets().SCTabControl1->SetTabIndex(0);
    form->points->ShowPointQuietly(0, 0);
    Click(longitude);
    Key(Qt::Key_End);
    s.before();
    Click(longitude);
    Type("8.03");
    s.after();
    EXPECT_DOUBLE_EQ(Point(0).longitude, 8.03) << s.name;
    EXPECT_EQ(Point(1).longitude, 0) << s.name;
    EXPECT_TRUE(messages.messages.empty()) << s.name << ": " << messages.messages[0].text;
    messages.messages.clear();
  }
}

}  // namespace
}  // namespace karovel::testing
