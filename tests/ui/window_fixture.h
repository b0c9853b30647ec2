#pragma once
// A TForm1 for window tests: a recording message sink, scripted file dialogs and a scripted question
// about unsaved maps stand in for the boxes and dialogs; the window's general error display shows
// through the same recording sink.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "app/user_settings.h"
#include "base/message_sink.h"
#include "tests/ui/window_driver.h"
#include "ui/file_dialog.h"
#include "ui/unsaved_question.h"

namespace karovel::testing {

// Runs the pending events (resizes, posted calls) of the offscreen platform.
void ProcessEvents();

// A menu caption as the user reads it: "&File" shows "File" (with F underlined), "&&" shows "&".
inline std::string ShownCaption(const QString& caption) {
  std::string shown;
  const std::string text = caption.toStdString();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// Drops files on widget as the platform does: the drag enters and drops through the top-level window,
// which hands each step to the widget under the cursor that takes drops (or the nearest parent that
// does). True when the drop was accepted.
inline bool DropOn(const QWidget* widget, const std::vector<std::string>& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& file : files) urls.append(QUrl::fromLocalFile(QString::fromStdString(file)));
  data.setUrls(urls);
  QWindow* window = widget->window()->windowHandle();
  const QPoint pos = widget->mapTo(widget->window(), widget->rect().center());
  QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  return drop.isAccepted();
}

// The focus comes into an edit as a click or Tab would give it, whether or not the window is active.
inline void FocusInto(QWidget* edit) {
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &in);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from no settings, whatever ran before it in this process (a test that opens the
    // window again, as the next run would, keeps them).
    if (!nextRun)
      QSettings(QString::fromLatin1(app::SettingsOwner), QString::fromLatin1(app::SettingsName)).clear();
    form = std::make_unique<WindowDriver>(messages, openDialog, saveDialog);
    form->questions.unsavedQuestion = &unsavedQuestion;
  }
  void TearDown() override { form.reset(); }

  // Runs the window's events until the running job (a build, a warp, an import) has ended.
  void FinishJob() {
    WaitForJob(*form->jobs);
    ProcessEvents();
  }

  // Shows the window and lets the platform deliver its first resize.
  void Show() {
    form->show();
    ProcessEvents();
  }

  bool nextRun = false;
  RecordingMessageSink messages;
  ui::ScriptedFileDialog openDialog;
  ui::ScriptedFileDialog saveDialog;
  ui::ScriptedUnsavedQuestion unsavedQuestion;
  std::unique_ptr<WindowDriver> form;
};

// The window shown and active, so that keys and mouse clicks go through the platform to whatever widget
// holds the focus or lies under the cursor, as the user's do.
class ActiveWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    if (form) form->hide();
    WindowTest::TearDown();
  }

  QWindow* Window() const { return form->windowHandle(); }
  QPoint InWindow(const QWidget* widget, QPoint pos) const { return widget->mapTo(form.get(), pos); }
  void Click(const QWidget* widget, QPoint pos) {
    QTest::mouseClick(Window(), Qt::LeftButton, {}, InWindow(widget, pos));
  }
  void Click(const QWidget* widget) { Click(widget, widget->rect().center()); }
  void DoubleClick(const QWidget* widget, QPoint pos) {
    QTest::mouseDClick(Window(), Qt::LeftButton, {}, InWindow(widget, pos));
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(Window(), key, modifiers); }
  void Type(const std::string& text) {
    for (const char c : text) QTest::keyClick(Window(), c);
  }
  // Point k of the first map.
  catalogue::ReferencePoint& Point(int k) { return form->document.catalogue.points[0][size_t(k)]; }
};

}  // namespace karovel::testing
