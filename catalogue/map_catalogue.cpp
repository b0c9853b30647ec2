/*
 * Keeps the map list as fixed slots of records (entries, points) and two grids of text cells, with
 * map i in slot i and grid row i + 1. AddMap takes a picture size from the imageSize callback or
 * by loading the picture, then hands over to AddMapOfSize. AddMapOfSize overwrites the next free
 * slot with the record, writes that row's cells, grows both grids by one row and raises mapCount
 * last. RemoveMap moves every later row's cells up one row and every later record down one slot.
 * The "R" cell, not the record's flag, is what FirstUncalibratedRow reads.
 */
#include "catalogue/map_catalogue.h"

#include "catalogue/coordinate_format.h"

namespace karovel::catalogue {

const char* const CatalogueFullMessage = "The map list is full: at most 21 maps";
const char* const AllMapsCalibratedMessage = "All maps should be calibrated";

std::vector<std::string> PicturesOf(const MapCatalogue& catalogue) {
  std::vector<std::string> pictures;
  for (int i = 0; i < catalogue.mapCount; ++i) pictures.push_back(catalogue.ImagePath(i));
  return pictures;
}

int FirstUncalibratedRow(const MapCatalogue& catalogue) {
  // The result is a 1-based grid row: an uncalibrated map 0 gives 1, which leaves 0 free to mean
  // that every row reads "Y".
  for (int i = 0; i < catalogue.mapCount; ++i)
    if (!catalogue.MarkedCalibrated(i)) return i + 1;
  return 0;
}

namespace {

// A cell never receives an empty text: it gets a single space instead.
std::string CellText(const std::string& text) { return text.empty() ? std::string(" ") : text; }

// The first count characters of a UTF-8 text; a character is never split.
std::string FirstCharacters(const std::string& text, int count) {
  size_t end = 0;
  // Each character advances end past its lead byte and then past any continuation bytes
  // (10xxxxxx). For example, "Köln" with count 2 gives end 3 and "Kö", because ö takes two bytes.
  for (int taken = 0; end < text.size() && taken < count; ++taken) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

}  // namespace

void MapCatalogue::WriteHeaders() {
  grid1.SetCell(0, ColName, "Img Name");
  grid1.SetCell(0, ColSize, "Size");
  grid1.SetCell(0, ColMB, "MB");
  grid1.SetCell(0, ColR, "R");
  grid2.SetCell(0, ColFname, "Fname");
  grid2.SetCell(0, ColMname, "Mname");
}

void MapCatalogue::ClearSlot(int index) {
  // Indexes outside 0 to MaxMaps - 1 do nothing, so callers may pass mapCount or mapCount - 1
  // without checking them.
  if (index < 0 || index >= MaxMaps) return;
  entries[size_t(index)] = MapEntry{};
  points[size_t(index)].fill(ReferencePoint{});
}

void MapCatalogue::SetPicture(int i, const std::string& imagePath, int32_t width, int32_t height) {
  grid2.SetCell(i + 1, ColFname, CellText(imagePath));
  grid1.SetCell(i + 1, ColSize, std::to_string(width) + "x" + std::to_string(height));
  grid1.SetCell(i + 1, ColMB, MegabytesText(width, height, decimalSeparator));
  // The cells are written for any i, but only a real slot gets the size in its record.
  if (i >= 0 && i < MaxMaps) {
    entries[size_t(i)].imageWidth = width;
    entries[size_t(i)].imageHeight = height;
  }
}

std::string MegabytesText(int32_t width, int32_t height, char decimalSeparator) {
  // One rounding, locale-independent: printf would round twice and follow LC_NUMERIC.
  const double mb = (double(int64_t(width) * int64_t(height)) + 512) / 1048576.0;
  // The product is taken in int64_t, so large pictures do not overflow int32_t. For example, 4000
  // x 3000 gives (12000000 + 512) / 1048576 ≈ 11.4446, which prints as "11.44".
  return FormatFixedSignificant(mb, 4, 2, decimalSeparator);
}

bool AddMap(MapCatalogue& catalogue, image::ImageHost& host, MessageSink& messages,
            const std::string& imagePath, const std::string& name, const std::string& mapFileName,
            const MapRecord& record) {
  // This check comes before any loading, so a full list never decodes a picture. AddMapOfSize
  // checks again because it can be called directly.
  if (catalogue.mapCount >= MaxMaps) {
    messages.Show(CatalogueFullMessage, "Error");
    return false;
  }
  std::optional<std::pair<int32_t, int32_t>> size;
  // An unset callback, or one that returns no size, falls back to loading the picture into the
  // host's working bitmap.
  if (catalogue.imageSize) size = catalogue.imageSize(imagePath);
  if (!size) {
    if (!image::LoadWorkingImage(host, imagePath)) {
      // The slot that was about to be used is reset. The callback gets the name as the grid would
      // have shown it: cut to NameLength characters, or a space when the name is empty.
      catalogue.ClearSlot(catalogue.mapCount);
      if (catalogue.imageNotLoaded) catalogue.imageNotLoaded(CellText(FirstCharacters(name, NameLength)));
      return false;
    }
    size = {host.workingBitmap->width, host.workingBitmap->height};
  }
  return AddMapOfSize(catalogue, messages, imagePath, name, mapFileName, record, size->first, size->second);
}

bool AddMapOfSize(MapCatalogue& catalogue, MessageSink& messages, const std::string& imagePath,
                  const std::string& name, const std::string& mapFileName, const MapRecord& record,
                  int32_t width, int32_t height) {
  if (catalogue.mapCount >= MaxMaps) {
    messages.Show(CatalogueFullMessage, "Error");
    return false;
  }
  // mapCount is below MaxMaps here, so slot is a valid index and row = slot + 1 is the first row
  // after the maps.
  const int slot = catalogue.mapCount;
  // Whatever a command wrote into the free slot does not come with the new map.
  catalogue.entries[size_t(slot)] = record.entry;
  catalogue.points[size_t(slot)] = record.points;
  const int row = slot + 1;
  catalogue.grid2.SetCell(row, ColMname, CellText(mapFileName));
  catalogue.grid1.SetCell(row, ColName, CellText(FirstCharacters(name, NameLength)));
  // Each added map adds one row to both grids, whatever count they already had.
  catalogue.grid1.SetRowCount(catalogue.grid1.RowCount() + 1);
  catalogue.grid2.SetRowCount(catalogue.grid2.RowCount() + 1);
  catalogue.SetPicture(slot, imagePath, width, height);
  // The "R" cell follows the record's flag, so a plain picture with the default record reads "N".
  catalogue.SetMarkedCalibrated(slot, catalogue.entries[size_t(slot)].calibrated);
  catalogue.mapCount += 1;
  return true;
}

void RemoveMap(MapCatalogue& catalogue, int row, const std::function<void(int row)>& selectRow) {
  if (!catalogue.HasMap(row)) return;
  // k runs up to mapCount, so the last map row also takes the cells of the row below it. The
  // grids' row counts are left as they are.
  for (int k = row; k <= catalogue.mapCount; ++k) {
    for (int c = 0; c < catalogue.grid1.ColumnCount(); ++c)
      catalogue.grid1.SetCell(k, c, catalogue.grid1.Cell(k + 1, c));
    for (int c = 0; c < catalogue.grid2.ColumnCount(); ++c)
      catalogue.grid2.SetCell(k, c, catalogue.grid2.Cell(k + 1, c));
  }
  // Grid row k is slot k - 1. For example, removing row 2 of 3 maps moves slot 2 into slot 1 and
  // then clears slot 2.
  for (int k = row; k <= catalogue.mapCount - 1; ++k) {
    catalogue.entries[size_t(k - 1)] = catalogue.entries[size_t(k)];
    catalogue.points[size_t(k - 1)] = catalogue.points[size_t(k)];
  }
  catalogue.ClearSlot(catalogue.mapCount - 1);
  catalogue.mapCount -= 1;
  // When a later map has moved into row, that row stays selected. Removing the last row (row 3 of
  // 3) leaves HasMap(3) false, so 0 is passed.
  if (selectRow) selectRow(catalogue.HasMap(row) ? row : 0);
}

void ClearCatalogue(MapCatalogue& catalogue) {
  catalogue.grid1.ClearAll();
  catalogue.grid2.ClearAll();
  catalogue.grid1.SetRowCount(InitialGridRows);
  catalogue.grid2.SetRowCount(InitialGridRows);
  catalogue.WriteHeaders();
  catalogue.mapCount = 0;
  // All MaxMaps slots are cleared, not only the first mapCount, so nothing a command wrote into a
  // free slot survives.
  for (int i = 0; i < MaxMaps; ++i) catalogue.ClearSlot(i);
  catalogue.selectedMap = 0;
}

MapEntry Cropped(const MapEntry& entry, PixelPoint corner, int32_t width, int32_t height) {
  MapEntry e = entry;
  // The placement's origin becomes the longitude and latitude of corner, and each border position
  // is shifted by -corner, so both still describe the same places.
  e.SetPlacement(entry.Cropped(corner));
  e.border = CroppedPositions(entry.border, corner);
  e.imageWidth = width;
  e.imageHeight = height;
  return e;
}

void Uncalibrate(MapCatalogue& catalogue, int row) {
  if (!catalogue.HasMap(row)) return;
  MapEntry& entry = catalogue.entries[size_t(row - 1)];
  // Placement fields go back to zero. Only the "R" cell is set to "N" on the grid, and that cell
  // is what the commands needing calibrated maps check.
  entry.SetPlacement({});
  entry.calibrated = false;
  catalogue.grid1.SetCell(row, ColR, "N");
}

}  // namespace karovel::catalogue
