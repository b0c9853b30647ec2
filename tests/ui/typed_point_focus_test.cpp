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
  void SetUp() override {
    ActiveWindowTest::SetUp();
    const std::string path = dir.File("scan.png");
    WriteFile(path, EncodePng(PatternImage(300, 200)));
    openDialog.answers.push_back({path});
    form->ImportImages1->trigger();
    FinishJob();
    ASSERT_EQ(form->document.catalogue.mapCount, 1);
  }
  void TearDown() override {
    if (form && form->points->Table()) form->points->Table()->hide();
    ActiveWindowTest::TearDown();
  }

  QLineEdit* Longitude() const { return form->points->Widgets().SCMaskEdit2; }
  // The focus in the longitude field, its text not selected.
  void FocusLongitudeUnselected() {
    Click(Longitude());
    Key(Qt::Key_End);
  }
  // Activates the window and waits until the platform has made it the focus window, as a window
  // manager does when the user comes back to it.
  static void Activate(QWidget* window) {
    window->activateWindow();
    for (int i = 0; i < 200 && QGuiApplication::focusWindow() != window->windowHandle(); ++i) QTest::qWait(5);
    ASSERT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
  }
  void ActivateAgain() { Activate(form.get()); }
  // A real modal box over the window, closed by Escape once it is active.
  void ModalBox() {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Box"), QStringLiteral("Box"), QMessageBox::Ok,
                    form.get());
    QTimer::singleShot(0, &box, [&box] {
      if (QTest::qWaitForWindowActive(&box)) QTest::keyClick(&box, Qt::Key_Escape);
    });
    box.exec();
    ActivateAgain();
  }
  void ClickTab(int index) {
    QTabBar* tabs = form->points->Widgets().SCTabControl1->Tabs();
    Click(tabs, tabs->tabRect(index).center());
  }

  TempDir dir;
};

// Each row: what came before the click into the longitude field of point 1, and what the user does after
// typing there. The value belongs to point 1 in every row, stored before the action ran.
TEST_F(TypedPointFocusTest, ATypedValueIsStoredOnItsPointBeforeTheNextAction) {
  struct Sequence {
    const char* name;
    std::function<void()> before;
    std::function<void()> after;
    bool saved = false;  // the action saves the maps: nothing may be left unsaved after it
  };
  const Sequence sequences[] = {
      {"another field, then a tab clicked", [&] { Click(form->points->Widgets().SCMaskEdit1); },
       [&] { ClickTab(1); }},
      {"a modal box, then a tab clicked",
       [&] {
         FocusLongitudeUnselected();
         ModalBox();
       },
       [&] { ClickTab(1); }},
      {"another window, then the view double-clicked",
       [&] {
         FocusLongitudeUnselected();
         form->ReferencePoints1->trigger();
         Activate(form->points->Table());
         ActivateAgain();
       },
       [&] { DoubleClick(form->Image1, QPoint(30, 40)); }},
      {"the view, then Remove clicked",
       [&] {
         FocusLongitudeUnselected();
         Click(form->Image1);
       },
       [&] { Click(form->points->Widgets().SCButton2); }},
      {"another field, then a shortcut that saves", [&] { Click(form->points->Widgets().SCMaskEdit1); },
       [&] {
         saveDialog.answers.push_back({dir.File("maps.gmap")});
         Key(Qt::Key_S, Qt::ControlModifier);
         FinishJob();
       },
       true},
      {"another field, then the window closed and the close cancelled",
       [&] { Click(form->points->Widgets().SCMaskEdit1); },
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
    s.before();
    Click(Longitude());
    Type("8.03");
    s.after();
    ProcessEvents();
    EXPECT_DOUBLE_EQ(Point(0).longitude, 8.03) << s.name;
    EXPECT_EQ(Point(1).longitude, 0) << s.name;
    EXPECT_TRUE(messages.messages.empty()) << s.name << ": " << messages.messages[0].text;
    if (s.saved) {
      EXPECT_FALSE(form->document.HasUnsaved()) << s.name;
    }
    messages.messages.clear();
  }
}

}  // namespace
}  // namespace karovel::testing
