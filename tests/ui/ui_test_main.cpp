// Window tests run inside one plain application: each command shows its own failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include "tests/ui/window_fixture.h"

namespace karovel::testing {

void ProcessEvents() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace karovel::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Also while CTest lists the tests, which runs without the test's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The window keeps choices in the user's settings: the tests keep theirs in a folder of their own,
  // never reading or changing the real ones.
  const QTemporaryDir settings;
  if (!settings.isValid()) return 1;
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, settings.path());
  return RUN_ALL_TESTS();
}
