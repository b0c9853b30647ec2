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

// How wide a crack between the borders of joined sheets is closed, in layer pixels.
constexpr int32_t GapPixels = 1;

// Scales (degrees per pixel, each axis) within this factor of each other may be joined.
constexpr double JoinScaleFactor = 1.5;

// The maps (0-based, in catalogue order) of each layer: maps that touch or overlap a neighbour of a
// scale near theirs (directly or through others) form one group, as long as the group's finest and
// coarsest scales stay within JoinScaleFactor of each other (pairs are taken in catalogue order, and a
// pair that would widen its group past it is left apart); every other map is a group of its own.
// Groups are in the order of their first map.
std::vector<std::vector<int>> JoinGroups(const catalogue::MapCatalogue& catalogue, bool join);

// The picture of a joined layer: its map entry (the finest scales, the union of the faces' bounds) and
// each map's face in its pixels, in the group's order.
struct JoinedLayer {
  catalogue::MapEntry entry;
  std::vector<Face> faces;
};
JoinedLayer JoinedLayerOf(const catalogue::MapCatalogue& catalogue, const std::vector<int>& group);

// The rows of a joined layer: each map bilinearly resampled inside its face from its face's pixels
// alone, later maps over earlier, fill where no face is. A pixel whose centre lies outside every face
// but within GapPixels of the faces of two maps with borders of their own (the crack where neighbouring
// sheets' borders meet) takes the later of them. sources: each map's picture read by rows, in the group's
// order. The pictures are read on the calling thread; the rows are drawn on threads (encoding threads: 0 for
// every core).
class JoinedRows : public image::RowReader {
 public:
  JoinedRows(const catalogue::MapCatalogue& catalogue, const std::vector<int>& group,
             const JoinedLayer& layer, std::vector<std::unique_ptr<image::RowReader>> sources,
             const Rgb& fill, int threads = 1);
  // The same for maps given by their entries, in the order of layer.faces.
  JoinedRows(const std::vector<catalogue::MapEntry>& maps, const JoinedLayer& layer,
             std::vector<std::unique_ptr<image::RowReader>> sources, const Rgb& fill, int threads = 1);
  int32_t ReadRows(uint8_t* out, int32_t count) override;

 private:
  struct Source {
    catalogue::MapEntry entry;
    Face face;
    std::unique_ptr<image::RowReader> rows;
    std::vector<uint8_t> held;  // picture rows first .. read - 1
    int32_t first = 0, read = 0;
    std::vector<int32_t> column;  // per layer column, the left picture column it samples
    std::vector<int32_t> across;  // and how far towards the next, in 1/Weight
    bool aligned = true;          // every layer column on a picture column
    int32_t from = 0, to = 0;     // the layer columns its face can reach
    bool bordered = false;        // a border of its own: pixels outside it are never sampled
    Span faceRows;                // the picture rows its face holds
  };
  // Per map, two of its picture rows resampled across onto layer columns from .. to - 1, scaled by
  // Weight: each picture row is resampled once for the two layer rows between which it lies.
  struct Across {
    std::vector<uint16_t> row[2];
    int32_t of[2] = {-1, -1};
  };
  // The picture rows a layer row samples: top and bottom, and how far down between them in 1/Weight.
  struct Rows {
    int32_t top, bottom, down;
  };
  static constexpr int32_t Weight = 256;
  // Below this many rows a call draws a batch ahead, so that threads pay.
  static constexpr int32_t Batch = 64;
  Rows RowsAt(const Source& s, int32_t y) const;
  bool ReadSources(int32_t y, int32_t count);
  void Draw(int32_t y, int32_t count, uint8_t* out) const;
  const uint16_t* Resampled(const Source& s, int32_t pictureRow, int slot, Across& across) const;
  void Sample(const Source& s, int32_t y, uint8_t* row, const std::vector<Span>& spans, Across& across) const;
  // Draws layer row y: each map inside its face, then the gaps between bordered faces.
  struct RowScratch;
  void DrawRow(int32_t y, uint8_t* row, RowScratch& scratch) const;

  JoinedLayer layer_;
  Rgb fill_;
  int threads_;
  std::vector<Source> sources_;
  std::vector<uint8_t> ahead_;  // rows drawn ahead of a small call
  int32_t aheadFirst_ = 0, aheadCount_ = 0;
  int32_t next_ = 0;        // the next row drawn
  bool closeGaps_ = false;  // two maps or more have borders of their own
};

}  // namespace karovel::rmp
