#include "rmp/grid_snap.h"

#include <cmath>

#include "rmp/join.h"

namespace karovel::rmp {

namespace {

// The caller's reader, which outlives the resampled rows.
class BorrowedRows : public image::RowReader {
 public:
  explicit BorrowedRows(image::RowReader& rows) : RowReader(rows.Width(), rows.Height()), rows_(rows) {}
  int32_t ReadRows(uint8_t* out, int32_t count) override { return rows_.ReadRows(out, count); }

 private:
  image::RowReader& rows_;
};

}  // namespace

Snap SnapOf(const catalogue::MapEntry& e, const TileGrid& g) {
  const catalogue::PixelPoint corner = TileCorner(e, g);
  const Snap snap{corner.x - g.firstPixelX, corner.y - g.firstPixelY};
  return std::isfinite(snap.x) && std::isfinite(snap.y) ? snap : Snap{};
}

bool Resamples(const Snap& snap) { return std::hypot(snap.x, snap.y) > MaxSnap; }

catalogue::MapEntry OnGridEntry(const catalogue::MapEntry& entry, const Snap& snap) {
  return catalogue::Cropped(entry, {snap.x, snap.y}, entry.imageWidth, entry.imageHeight);
}

std::unique_ptr<image::RowReader> OnGridRows(image::RowReader& picture, const catalogue::MapEntry& entry,
                                             const Snap& snap, int threads) {
  catalogue::MapEntry map = entry;
  map.imageWidth = picture.Width();
  map.imageHeight = picture.Height();
  JoinedLayer layer{OnGridEntry(map, snap), {}};
  // Every pixel of the layer samples the picture (the face reaches past its edges), from the pixels of
  // the map's own border alone.
  const double w = picture.Width() + 1.0, h = picture.Height() + 1.0;
  layer.faces.push_back({{-1, -1}, {w, -1}, {w, h}, {-1, h}});
  std::vector<std::unique_ptr<image::RowReader>> sources;
  sources.push_back(std::make_unique<BorrowedRows>(picture));
  return std::make_unique<JoinedRows>(std::vector<catalogue::MapEntry>{map}, layer, std::move(sources), Rgb{},
                                      threads);
}

}  // namespace karovel::rmp
