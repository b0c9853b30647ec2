#pragma once
// A map whose picture reaches past longitude 180 is written as two maps: its columns west of the line,
// and those east of it placed from -180, each cut to its side by a border.
#include <cstdint>
#include <memory>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "image/row_reader.h"
#include "image/working_bitmap.h"

namespace karovel::rmp {

// Columns first .. first + width - 1 of map's picture (width 0: all of them).
struct MapPart {
  int map = 0;
  int32_t first = 0, width = 0;
};

// The catalogue of the parts, in catalogue order (west before east), each part's map named
// "NAME-west" or "NAME-east".
struct PartedCatalogue {
  catalogue::MapCatalogue catalogue;
  std::vector<MapPart> parts;
};

// nullptr when no map reaches past longitude 180, or when its parts would be more maps than a catalogue
// holds (the build then refuses those maps as before).
std::unique_ptr<PartedCatalogue> SplitAt180(const catalogue::MapCatalogue& catalogue);

// The columns of a part read from its map's rows.
class PartRows : public image::RowReader {
 public:
  PartRows(std::unique_ptr<image::RowReader> rows, const MapPart& part);
  int32_t ReadRows(uint8_t* out, int32_t count) override;

 private:
  std::unique_ptr<image::RowReader> rows_;
  int32_t first_;
  std::vector<uint8_t> row_;
};

// The columns of a part copied from its map's picture; false when there is no memory for them.
bool CopyPart(const image::WorkingBitmap& picture, const MapPart& part, image::WorkingBitmap& out);

}  // namespace karovel::rmp
