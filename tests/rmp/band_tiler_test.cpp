/*
 * Checks that TileByBands, pulling rows through a RowReader, gives the same tiles in the same
 * order and at the same places as BuildTileData over the whole bitmap. It runs three image shapes
 * with one or three threads, and also checks that a reader failing part-way makes it return false.
 */
#include "rmp/band_tiler.h"

#include <gtest/gtest.h>

#include <tuple>

#include "rmp/tile_data.h"
#include "tests/rmp/tile_fixtures.h"

namespace karovel::rmp {
namespace {

// Reads at most a few rows a call, as a decoder may.
class FewRows : public image::RowReader {
 public:
  FewRows(const image::WorkingBitmap& b, int32_t most)
      : RowReader(b.width, b.height), whole_(b), most_(most) {}
  // Capping each request at most_ rows (37 here) makes the tiler handle short reads instead of
  // getting a whole band per call.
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
        // The callbacks must arrive in tile order 0, 1, 2, and so on, even with three threads; a
        // failing ASSERT here only leaves the lambda.
        ASSERT_EQ(t, next++);
        const TileRecord& r = whole.table[size_t(t)];
        EXPECT_EQ(x, r.imageX);
        EXPECT_EQ(y, r.imageY);
        // In the whole-picture buffer each tile's JPEG starts 4 bytes past its dataOffset, after
        // its length field.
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
  // The first two calls return the full count and every later call returns -1, so the failure
  // comes part-way through the 600 x 600 image.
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
  // Tiles delivered before the failure are allowed, but they must be fewer than the grid's total.
  EXPECT_LT(tiles, g.TileCount());
}

}  // namespace
}  // namespace karovel::rmp
