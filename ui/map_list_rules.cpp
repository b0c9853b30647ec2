/*
 * Builds the map list's image import filter, the map name an imported image gets and the message
 * for a row without a map.
 */
#include "ui/map_list_rules.h"

#include "base/file_io.h"
#include "image/image_loader.h"

namespace karovel::ui {

std::string ImageImportFilter() { return image::ImageFileFilter() + "|CompuServe Bitmap(*.gif)|*.gif"; }

std::string NameFromImageFile(const std::string& path) {
  std::string name = FileNamePart(path);
  for (int removed = 0; removed < 4 && !name.empty(); ++removed) {
    // Steps back over UTF-8 continuation bytes to the lead byte, so each pass erases one whole
    // character: "né.png" loses g, n, p and the dot.
    size_t start = name.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) --start;
    name.erase(start);
  }
  return name;
}

std::string NoMapInRowMessage(int row) {
  return "Row " + std::to_string(row) + " of the map list holds no map: choose a map to save.";
}

}  // namespace karovel::ui
