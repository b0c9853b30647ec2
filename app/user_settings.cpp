/*
 * Reads and writes single text values in the user's QSettings store, named by the fixed owner and
 * name. Each call opens the store anew.
 */
#include "app/user_settings.h"

#include <QSettings>

namespace karovel::app {

std::string ReadUserSetting(const char* key) {
  const QSettings settings(QString::fromLatin1(SettingsOwner), QString::fromLatin1(SettingsName));
  return settings.value(QString::fromLatin1(key)).toString().toStdString();
}

bool WriteUserSetting(const char* key, const std::string& text) {
  QSettings settings(QString::fromLatin1(SettingsOwner), QString::fromLatin1(SettingsName));
  settings.setValue(QString::fromLatin1(key), QString::fromStdString(text));
  // sync writes the change out now, so status() reports a failed write from this call.
  settings.sync();
  return settings.status() == QSettings::NoError;
}

}  // namespace karovel::app
