#pragma once
// Sheets joined into one layer: maps whose faces touch or overlap and whose scales are near each other
// become one picture on the grid of the finest of them, each map resampled into it inside its face,
// later maps over earlier ones.
#include <cstdint>
#include <memory>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "image/row_reader.h"
#include "rmp/map_face.h"

namespace karovel::rmp {

using Face = std::vector<catalogue::PixelPoint>;

// Scales (degrees per pixel, each axis) within this factor of each other may be joined.
constexpr double JoinScaleFactor = 1.5;

// The maps (0-based, in catalogue order) of each layer: maps that touch or overlap a neighbour of a
// scale near theirs (directly or through others) form one group; every other map is a group of its own.
// Groups are in the order of their first map.
std::vector<std::vector<int>> JoinGroups(const catalogue::MapCatalogue& catalogue, bool join);

// The picture of a joined layer: its map entry (the finest scales, the union of the faces' bounds) and
// each map's face in its pixels, in the group's order.
struct JoinedLayer {
  catalogue::MapEntry entry;
  std::vector<Face> faces;
};
JoinedLayer JoinedLayerOf(const catalogue::MapCatalogue& catalogue, const std::vector<int>& group);

// The rows of a joined layer: each map bilinearly resampled inside its face, later maps over earlier,
// fill where no face is. sources: each map's picture read by rows, in the group's order.
class JoinedRows : public image::RowReader {
 public:
  JoinedRows(const catalogue::MapCatalogue& catalogue, const std::vector<int>& group,
             const JoinedLayer& layer, std::vector<std::unique_ptr<image::RowReader>> sources,
             const Rgb& fill);
  int32_t ReadRows(uint8_t* out, int32_t count) override;

 private:
  struct Source {
    catalogue::MapEntry entry;
    Face face;
    std::unique_ptr<image::RowReader> rows;
    std::vector<uint8_t> above, below;  // picture rows read - 2 and read - 1
    int32_t read = 0;
    std::vector<int32_t> column;  // per layer column, the left picture column it samples
    std::vector<int32_t> across;  // and how far towards the next, in 1/Weight
    bool aligned = true;          // every layer column on a picture column
  };
  static constexpr int32_t Weight = 256;
  bool Sample(Source& s, int32_t y, uint8_t* row, std::vector<Span>& spans);

  JoinedLayer layer_;
  Rgb fill_;
  std::vector<Source> sources_;
  int32_t next_ = 0;
};

}  // namespace karovel::rmp
