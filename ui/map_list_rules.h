#pragma once
// The toolkit-free rules of the map list commands: dialog filters and the name an imported image gets.
#include <string>

#include "catalogue/map_catalogue.h"

namespace karovel::ui {

// Import Image(s): the loader's filter plus a GIF entry of its own.
std::string ImageImportFilter();

inline constexpr const char* MapImportFilter =
    "Wexa map files (*.gmap)|*.gmap| OZI map files (WGS8 only)(*.map)|*.map";
inline constexpr const char* MapImportDefaultExtension = "*.gmap";

inline constexpr const char* RmpFilter = "RMP map (*.rmp)|*.rmp";
inline constexpr const char* RmpDefaultExtension = "*.rmp";

// Save Selected Map on a row without a map, and Save All Maps without maps: nothing is written.
std::string NoMapInRowMessage(int row);
inline constexpr const char* NoMapsToSaveMessage = "There are no maps to save.";

// The map name of an imported image: the file name without its folder, minus its last 4 characters (a
// dot and a three-letter extension), so "photo.jpeg" gives "photo.". Characters, not bytes: a UTF-8
// letter is never split. Shorter names give "".
std::string NameFromImageFile(const std::string& path);

}  // namespace karovel::ui
