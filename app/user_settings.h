#pragma once
// The user's settings, kept between runs (~/.config/karovel/karovel.conf on Linux).
#include <string>

namespace karovel::app {

inline constexpr const char* SettingsOwner = "karovel";
inline constexpr const char* SettingsName = "karovel";

// The text kept under key; "" when there is none.
std::string ReadUserSetting(const char* key);
// Keeps text under key; false when the settings could not be written.
bool WriteUserSetting(const char* key, const std::string& text);

}  // namespace karovel::app
