#include "rmp/layer_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "tests/rmp/tile_fixtures.h"

namespace karovel::rmp {
namespace {

using R = LayerRect;

TileGrid Grid(int32_t across, int32_t down) {
  TileGrid g;
  g.tilesAcross = across;
  g.tilesDown = down;
  return g;
}

TEST(SplitIntoLayers, FewestRectanglesWidestFirst) {
  EXPECT_EQ(SplitIntoLayers(Grid(94, 75)), (std::vector<R>{{0, 0, 94, 75}}));
  // 24000 x 20000 pixels take 94 x 79 tiles when the first tile column starts less than 64 pixels left
  // of the picture and the first tile row less than 224 pixels above it, else 95 across and 80 down (the
  // benchmark's map: -128 and -224). Either way two strips of whole rows.
  EXPECT_EQ(SplitIntoLayers(Grid(94, 79)), (std::vector<R>{{0, 0, 94, 75}, {0, 75, 94, 4}}));
  EXPECT_EQ(SplitIntoLayers(Grid(95, 80)), (std::vector<R>{{0, 0, 95, 74}, {0, 74, 95, 6}}));
  EXPECT_EQ(SplitIntoLayers(Grid(10, 10), 30),
            (std::vector<R>{{0, 0, 10, 3}, {0, 3, 10, 3}, {0, 6, 10, 3}, {0, 9, 10, 1}}));
  // Wider than a layer: rectangles side by side, row-major.
  EXPECT_EQ(SplitIntoLayers(Grid(12, 2), 8), (std::vector<R>{{0, 0, 4, 2}, {4, 0, 4, 2}, {8, 0, 4, 2}}));
  EXPECT_EQ(SplitIntoLayers(Grid(391, 391)).size(), 22u);  // 152881 tiles: the least possible
  EXPECT_EQ(SplitIntoLayers(Grid(8000, 1)), (std::vector<R>{{0, 0, 7099, 1}, {7099, 0, 901, 1}}));
}

// Where equal rectangles need more, bands of unequal ones: fewer layers, still row-major.
TEST(SplitIntoLayers, BandsWhereEqualRectanglesNeedMore) {
  // A strip of whole rows and three 2 x 4 blocks, not five equal rectangles.
  EXPECT_EQ(SplitIntoLayers(Grid(6, 5), 8),
            (std::vector<R>{{0, 0, 6, 1}, {0, 1, 2, 4}, {2, 1, 2, 4}, {4, 1, 2, 4}}));
  // The same turned a quarter: a column strip, then the blocks beside it from the top.
  EXPECT_EQ(SplitIntoLayers(Grid(5, 6), 8),
            (std::vector<R>{{0, 0, 1, 6}, {1, 0, 4, 2}, {1, 2, 4, 2}, {1, 4, 4, 2}}));
  // 21025 tiles in three layers, as ceil(21025 / 7099) allows; equal rectangles need four.
  EXPECT_EQ(SplitIntoLayers(Grid(145, 145)),
            (std::vector<R>{{0, 0, 145, 48}, {0, 48, 73, 97}, {73, 48, 72, 97}}));
}

// The fewest rectangles of any division into bands of whole rows (or whole columns), each band cut
// into the fewest columns its height allows, found by trying every choice of band heights.
int64_t FewestInBands(int32_t across, int32_t down, int32_t most) {
  int64_t best = INT64_MAX;
  for (uint32_t cuts = 0; cuts < (1u << (down - 1)); ++cuts) {  // a set bit: a cut below that row
    int64_t count = 0;
    for (int32_t row = 0, h = 1; row < down && count < INT64_MAX; ++h)
      if (row + h == down || (cuts >> (row + h - 1) & 1)) {
        count = h > most ? INT64_MAX : count + (across + most / h - 1) / (most / h);
        row += h, h = 0;
      }
    best = std::min(best, count);
  }
  return best;
}

class SmallGrids : public ::testing::TestWithParam<int32_t> {};

TEST_P(SmallGrids, EveryTileInOneLayerAndNoDivisionIntoBandsNeedsFewer) {
  const int32_t most = GetParam();
  for (int32_t across = 1; across <= 9; ++across)
    for (int32_t down = 1; down <= 9; ++down) {
      SCOPED_TRACE(::testing::Message() << across << " x " << down << ", " << most << " a layer");
      const std::vector<R> rects = SplitIntoLayers(Grid(across, down), most);
      std::vector<size_t> owner(size_t(across * down), rects.size());
      for (size_t k = 0; k < rects.size(); ++k) {
        const R& r = rects[k];
        ASSERT_LE(r.TileCount(), most);
        ASSERT_GT(r.TileCount(), 0);
        ASSERT_TRUE(r.column >= 0 && r.row >= 0 && r.column + r.across <= across && r.row + r.down <= down);
        if (k > 0) {
          ASSERT_LT(std::tie(rects[k - 1].row, rects[k - 1].column), std::tie(r.row, r.column));
        }
        for (int32_t b = r.row; b < r.row + r.down; ++b)
          for (int32_t a = r.column; a < r.column + r.across; ++a) {
            ASSERT_EQ(owner[size_t(b * across + a)], rects.size()) << "tile " << a << "," << b << " twice";
            owner[size_t(b * across + a)] = k;
          }
      }
      for (int32_t b = 0; b < down; ++b)
        for (int32_t a = 0; a < across; ++a) ASSERT_EQ(LayerOf(rects, a, b), owner[size_t(b * across + a)]);
      const int64_t fewest = std::min(FewestInBands(across, down, most), FewestInBands(down, across, most));
      EXPECT_EQ(int64_t(rects.size()), fewest);
      EXPECT_GE(int64_t(rects.size()), (across * down + most - 1) / most);
    }
}

INSTANTIATE_TEST_SUITE_P(LayerSizes, SmallGrids, ::testing::Values(1, 2, 3, 5, 7, 8, 12, 17, 30));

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
