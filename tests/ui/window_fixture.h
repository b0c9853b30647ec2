#pragma once
// A TForm1 for window tests: a recording message sink, scripted file dialogs and a scripted question
// about unsaved maps stand in for the boxes and dialogs; the window's general error display shows
// through the same recording sink.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/tform1.h"
#include "base/message_sink.h"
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

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<app::TForm1>(messages, openDialog, saveDialog);
    form->unsavedQuestion = &unsavedQuestion;
  }
  void TearDown() override { form.reset(); }

  // Runs the window's events until the running job (a build, a warp, an import) has ended.
  void FinishJob() {
    form->jobs->Wait();
    ProcessEvents();
  }

  // Shows the window and lets the platform deliver its first resize.
  void Show() {
    form->show();
    ProcessEvents();
  }

  RecordingMessageSink messages;
  ui::ScriptedFileDialog openDialog;
  ui::ScriptedFileDialog saveDialog;
  ui::ScriptedUnsavedQuestion unsavedQuestion;
  std::unique_ptr<app::TForm1> form;
};

}  // namespace karovel::testing
