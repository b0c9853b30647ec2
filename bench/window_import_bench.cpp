// Import Image(s) of one picture in a real window (offscreen), from the command until the view shows the
// new map: the process ends then. Timed from outside, alternating with a decode of the same file alone
// (karovel-rmp image FILE), it tells what the window adds to the decode. Usage:
//   QT_QPA_PLATFORM=offscreen build/bin/karovel-window-import-bench PICTURE
#include <QApplication>
#include <cstdio>

#include "base/message_sink.h"
#include "tests/ui/window_driver.h"
#include "ui/file_dialog.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: karovel-window-import-bench PICTURE\n");
    return 2;
  }
  karovel::RecordingMessageSink messages;
  karovel::ui::ScriptedFileDialog openDialog, saveDialog;
  karovel::testing::WindowDriver form(messages, openDialog, saveDialog);
  form.show();
  QApplication::processEvents();
  openDialog.answers.push_back({argv[1]});
  form.menu.ImportImages1->trigger();
  karovel::testing::WaitForJob(*form.jobs);
  const karovel::image::WorkingBitmap* shown = form.document.imageHost.workingBitmap.get();
  const bool usable =
      form.document.catalogue.mapCount == 1 && shown && shown->width > 0 && messages.messages.empty();
  if (!usable) {
    std::fprintf(stderr, "the picture was not imported\n");
    return 1;
  }
  std::printf("%dx%d shown\n", int(shown->width), int(shown->height));
  return 0;
}
