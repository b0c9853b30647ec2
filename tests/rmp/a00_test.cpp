/*
 * Checks BuildA00's layout on the four tiles of a 300 x 200 map: a little-endian 32-bit tile
 * count, then the tile buffer with each tile's length and JPEG bytes. It also checks that the move
 * overload gives the same bytes and empties the source buffer.
 */
#include "rmp/a00.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/byte_reader.h"
#include "rmp/tile_data.h"
#include "tests/rmp/tile_fixtures.h"

namespace karovel::rmp {
namespace {

TEST(BuildA00, HoldsCountLengthsAndStreams) {
  // The worked example's map of 300 x 200 pixels: four tiles.
  const image::WorkingBitmap bitmap = Bitmap(MapLikePicture(300, 200));
  Progress progress;
  progress.progressPercent = 5;
  const TileData tiles = BuildTileData(WorkedExample(), bitmap, 3, progress, 1);
  const std::vector<uint8_t> a00 = BuildA00(tiles);
  int32_t l[4];
  for (int t = 0; t < 4; ++t) l[t] = tiles.table[size_t(t)].jpegLength;
  // 20 is the 4-byte count plus one 4-byte length for each of the four tiles.
  ASSERT_EQ(a00.size(), size_t(20 + l[0] + l[1] + l[2] + l[3]));
  ByteReader r(a00.data(), a00.size());
  EXPECT_EQ(r.I32LEAt(0), 4);
  // Tile t's length sits after the count, the earlier lengths and the earlier JPEGs; for example,
  // tile 1's is at 4 + 4 + l[0].
  const size_t fields[] = {4, size_t(8 + l[0]), size_t(12 + l[0] + l[1]), size_t(16 + l[0] + l[1] + l[2])};
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(r.I32LEAt(fields[t]), l[t]);
    EXPECT_EQ(fields[t], size_t(tiles.table[size_t(t)].dataOffset) + 4);
    EXPECT_EQ(0, std::memcmp(a00.data() + fields[t] + 4, tiles.buffer.data() + fields[t], size_t(l[t])));
  }
  // Made in place from the tile buffer: the same bytes.
  TileData taken = tiles;
  EXPECT_TRUE(BuildA00(std::move(taken)) == a00);
  EXPECT_TRUE(taken.buffer.empty());
}

}  // namespace
}  // namespace karovel::rmp
