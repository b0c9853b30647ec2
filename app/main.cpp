#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <iostream>

#include "app/command_line.h"
#include "app/tform1.h"
#include "base/version.h"
#include "ui/file_dialog.h"
#include "ui/guarded_application.h"
#include "ui/qt_message_sink.h"

namespace {

std::vector<std::string> Arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::string CurrentDir() {
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::current_path(error);
  return error ? std::string("/") : dir.string();
}

// Answers --version and --help, or a wrong command line; -1 when the window is to run.
int Answer(const karovel::app::CommandLine& line) {
  using Action = karovel::app::CommandLine::Action;
  switch (line.action) {
    case Action::Version:
      std::cout << "karovel " KAROVEL_VERSION "\n";
      return 0;
    case Action::Help:
      std::cout << karovel::app::CommandLineUsage;
      return 0;
    case Action::Wrong:
      std::cerr << "karovel: " << line.complaint << "\n" << karovel::app::CommandLineUsage;
      return 2;
    case Action::Run:
      break;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the application exists, so that --version and --help need no display.
  const karovel::app::CommandLine early = karovel::app::ReadCommandLine(Arguments(argc, argv), CurrentDir());
  if (early.action == karovel::app::CommandLine::Action::Version ||
      early.action == karovel::app::CommandLine::Action::Help)
    return Answer(early);

  karovel::ui::QtMessageSink messages;
  karovel::ui::GuardedApplication application(argc, argv, messages);
  // Qt has taken its own options out of argv by now.
  const karovel::app::CommandLine line = karovel::app::ReadCommandLine(Arguments(argc, argv), CurrentDir());
  if (const int status = Answer(line); status >= 0) return status;

  karovel::ui::QtFileDialog openDialog(karovel::ui::FileDialogKind::Open, nullptr);
  karovel::ui::QtFileDialog saveDialog(karovel::ui::FileDialogKind::Save, nullptr);
  karovel::app::TForm1 window(messages, openDialog, saveDialog);
  window.show();
  // From inside the event loop, as a command: a failure is shown by the general error display.
  if (!line.files.empty())
    QTimer::singleShot(0, &window, [&] { window.Command([&] { window.OpenFiles(line.files); }); });
  return application.exec();
}
