/*
 * Every event is delivered inside RunCommand, so a handler that throws reports through errors
 * instead of ending the program.
 */
#include "ui/guarded_application.h"

#include "ui/error_display.h"

namespace karovel::ui {

GuardedApplication::GuardedApplication(int& argc, char** argv, MessageSink& errors)
    : QApplication(argc, argv), errors_(errors) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  RunCommand(errors_, [&] { handled = QApplication::notify(receiver, event); });
  // A handler that threw leaves handled false.
  return handled;
}

}  // namespace karovel::ui
