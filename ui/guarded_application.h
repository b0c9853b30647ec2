#pragma once
// The program's application object with the last error boundary: every command and job end has its own
// (RunCommand); an event whose handler throws anyway (a widget's own key, wheel or editor handling) is
// shown as the general error display shows a failure, and the program goes on instead of ending.
#include <QApplication>

#include "base/message_sink.h"

namespace karovel::ui {

class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv, MessageSink& errors);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  MessageSink& errors_;
};

}  // namespace karovel::ui
