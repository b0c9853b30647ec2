#include "rmp/band_tiler.h"

#include <gtest/gtest.h>

#include <tuple>

#include "rmp/layer_split.h"
#include "rmp/tile_data.h"
#include "tests/rmp/tile_fixtures.h"

namespace karovel::rmp {
namespace {

// Reads at most a few rows a call, as a decoder may.
class FewRows : public image::RowReader {
 public:
  FewRows(const image::WorkingBitmap& b, int32_t most)
      : RowReader(b.width, b.height), whole_(b), most_(most) {}
  int32_t ReadRows(uint8_t* out, int32_t count) override {
    return whole_.ReadRows(out, std::min(count, most_));
  }

 private:
  BitmapRowReader whole_;
  int32_t most_;
};

// Origin off the grid lines, on them, and a last tile row and column that start at the image's edge.
class BandTiles : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(BandTiles, SameTilesAsTheWholePicture) {
  const auto [shape, threads] = GetParam();
  const MapEntry entry = shape == 0   ? WorkedExample()
                         : shape == 1 ? Entry(-179.0, 45.0, 1.0 / 256, -1.0 / 256, 0, 0)
                                      : WorkedExample();
  const int width = shape == 2 ? 464 : 700, height = shape == 2 ? 448 : 530;
  const image::WorkingBitmap bitmap = Bitmap(MapLikePicture(width, height));
  Progress quiet;
  const TileData whole = BuildTileData(entry, bitmap, 1, quiet, 1);
  FewRows rows(bitmap, 37);
  int64_t next = 0;
  const bool read = TileByBands(
      rows, whole.grid, threads, [&](int64_t t, const std::vector<uint8_t>& jpeg, int32_t x, int32_t y) {
        ASSERT_EQ(t, next++);
        const TileRecord& r = whole.table[size_t(t)];
        EXPECT_EQ(x, r.imageX);
        EXPECT_EQ(y, r.imageY);
        EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), whole.buffer.begin() + r.dataOffset + 4) &&
                    int32_t(jpeg.size()) == r.jpegLength)
            << "tile " << t;
      });
  EXPECT_TRUE(read);
  EXPECT_EQ(next, whole.grid.TileCount());
}

INSTANTIATE_TEST_SUITE_P(Shapes, BandTiles,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Values(1, 3)));

class Damaged : public image::RowReader {
 public:
  Damaged() : RowReader(600, 600) {}
  int32_t ReadRows(uint8_t*, int32_t count) override { return ++calls_ < 3 ? count : -1; }

 private:
  int calls_ = 0;
};

TEST(TileByBands, DamagedRowsEndTheTiling) {
  Damaged rows;
  const TileGrid g = PlaceOnGrid(WorkedExample(600, 600), 600, 600);
  int64_t tiles = 0;
  EXPECT_FALSE(
      TileByBands(rows, g, 2, [&](int64_t, const std::vector<uint8_t>&, int32_t, int32_t) { ++tiles; }));
  EXPECT_LT(tiles, g.TileCount());
}

TileGrid Grid(int32_t across, int32_t down) {
  TileGrid g;
  g.tilesAcross = across;
  g.tilesDown = down;
  return g;
}

TEST(SplitIntoLayers, FewestRectanglesWidestFirst) {
  using R = LayerRect;
  EXPECT_EQ(SplitIntoLayers(Grid(94, 75)), (std::vector<R>{{0, 0, 94, 75}}));
  // 24000 x 20000 pixels: 94 x 79 tiles, two strips of whole tile rows.
  EXPECT_EQ(SplitIntoLayers(Grid(94, 79)), (std::vector<R>{{0, 0, 94, 75}, {0, 75, 94, 4}}));
  EXPECT_EQ(SplitIntoLayers(Grid(10, 10), 30),
            (std::vector<R>{{0, 0, 10, 3}, {0, 3, 10, 3}, {0, 6, 10, 3}, {0, 9, 10, 1}}));
  // Wider than a layer: rectangles side by side, row-major.
  EXPECT_EQ(SplitIntoLayers(Grid(12, 2), 8), (std::vector<R>{{0, 0, 4, 2}, {4, 0, 4, 2}, {8, 0, 4, 2}}));
  for (const auto& [across, down, most] :
       {std::tuple{391, 391, 7099}, std::tuple{8000, 1, 7099}, std::tuple{7, 13, 5}}) {
    const std::vector<R> rects = SplitIntoLayers(Grid(across, down), most);
    int64_t tiles = 0;
    for (const R& r : rects) {
      EXPECT_LE(r.TileCount(), most);
      tiles += r.TileCount();
    }
    EXPECT_EQ(tiles, int64_t(across) * down) << across << "x" << down;
  }
  EXPECT_EQ(SplitIntoLayers(Grid(391, 391)).size(), 22u);  // 152881 tiles: the least possible
}

TEST(LayerEntry, BoundsOfThePartItsTilesCover) {
  const MapEntry entry = WorkedExample(700, 530);
  const TileGrid g = PlaceOnGrid(entry, 700, 530);  // first pixel (-48, -64), 3 x 3 tiles
  const MapEntry whole = LayerEntry(entry, LayerGrid(g, {0, 0, 3, 3}), 700, 530);
  EXPECT_EQ(whole.originLon, entry.originLon);
  EXPECT_EQ(whole.imageWidth, 700);
  const TileGrid right = LayerGrid(g, {1, 1, 2, 2});
  EXPECT_EQ(right.firstColumn, g.firstColumn + 1);
  EXPECT_EQ(right.firstPixelX, 208);
  EXPECT_EQ(right.firstPixelY, 192);
  const MapEntry part = LayerEntry(entry, right, 700, 530);
  EXPECT_DOUBLE_EQ(part.originLon, 10.208);
  EXPECT_DOUBLE_EQ(part.originLat, 49.808);
  EXPECT_EQ(part.imageWidth, 700 - 208);
  EXPECT_EQ(part.imageHeight, 530 - 192);
}

}  // namespace
}  // namespace karovel::rmp
