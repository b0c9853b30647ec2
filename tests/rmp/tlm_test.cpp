#include "rmp/tlm.h"

#include <gtest/gtest.h>

#include "base/byte_reader.h"

namespace karovel::rmp {
namespace {

using catalogue::MapEntry;

MapEntry WorkedExample() {
  MapEntry e;
  e.originLon = 10.0;
  e.originLat = 50.0;
  e.lonPerPixel = 0.001;
  e.latPerPixel = -0.001;
  e.imageWidth = 300;
  e.imageHeight = 200;
  e.calibrated = true;
  return e;
}

// A layer of across x down tiles at grid (100, 200) whose tile t (table order) is 10 + t bytes long.
TileData Layer(int32_t across, int32_t down) {
  TileData d;
  d.grid.tileLonSpan = d.grid.tileLatSpan = 0.256;
  d.grid.latSign = -1;
  d.grid.firstColumn = 100;
  d.grid.firstRow = 200;
  d.grid.tilesAcross = across;
  d.grid.tilesDown = down;
  int32_t offset = 0;
  for (int32_t t = 0; t < across * down; ++t) {
    d.table.push_back({10 + t, offset, 0, 0});
    offset += 4 + 10 + t;
  }
  return d;
}

constexpr size_t Block(int n) { return 4188 + 1992 * size_t(n); }

struct Entry {
  int32_t column, row, reserved, offset;
};

Entry EntryAt(const ByteReader& r, size_t at) {
  return {r.I32LEAt(at), r.I32LEAt(at + 4), r.I32LEAt(at + 8), r.I32LEAt(at + 12)};
}

void ExpectEntry(const ByteReader& r, size_t at, const Entry& e) {
  const Entry got = EntryAt(r, at);
  EXPECT_EQ(got.column, e.column) << at;
  EXPECT_EQ(got.row, e.row) << at;
  EXPECT_EQ(got.reserved, 0) << at;
  EXPECT_EQ(got.offset, e.offset) << at;
}

bool AllZero(const std::vector<uint8_t>& f, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (f[i] != 0) return false;
  return true;
}

TEST(BuildTlm, WorkedExampleHeaderAndLeaf) {
  TileData d = Layer(2, 2);
  d.grid.firstColumn = 742;
  d.grid.firstRow = 156;
  const std::vector<uint8_t> f = BuildTlm(WorkedExample(), d);
  ASSERT_EQ(f.size(), 10164u);
  ByteReader r(f.data(), f.size());
  EXPECT_EQ(r.I32LEAt(0), 1);
  EXPECT_EQ(r.I32LEAt(4), 4);
  EXPECT_EQ(f[8], 0x00);
  EXPECT_EQ(f[9], 0x01);
  EXPECT_EQ(f[10], 0x00);
  EXPECT_EQ(f[11], 0x01);
  EXPECT_EQ(r.I32LEAt(12), 1);
  EXPECT_EQ(r.F64LEAt(16), 0.256);
  EXPECT_EQ(r.F64LEAt(24), 0.256);
  EXPECT_EQ(r.F64LEAt(32), 10.0);
  EXPECT_EQ(r.F64LEAt(40), -50.0);
  EXPECT_EQ(r.F64LEAt(48), 10.3);
  EXPECT_EQ(r.F64LEAt(56), -49.8);
  EXPECT_TRUE(AllZero(f, 64, 152));
  EXPECT_EQ(r.I32LEAt(152), 256);
  EXPECT_EQ(r.I32LEAt(156), 10164);
  EXPECT_EQ(r.I32LEAt(256), 1);
  EXPECT_EQ(r.I32LEAt(260), 99);
  EXPECT_EQ(r.I32LEAt(264), 3932);
  EXPECT_TRUE(AllZero(f, 268, Block(0)));
  EXPECT_EQ(r.I32LEAt(Block(0)), 4);
  EXPECT_EQ(r.I32LEAt(Block(0) + 4), 65540);
  const int32_t l0 = 10, l1 = 11, l2 = 12;
  // Column by column: the second entry is the tile below the first.
  ExpectEntry(r, Block(0) + 8, {742, 156, 0, 4});
  ExpectEntry(r, Block(0) + 24, {742, 157, 0, 12 + l0 + l1});
  ExpectEntry(r, Block(0) + 40, {743, 156, 0, 8 + l0});
  ExpectEntry(r, Block(0) + 56, {743, 157, 0, 16 + l0 + l1 + l2});
  EXPECT_TRUE(AllZero(f, Block(0) + 72, f.size()));
}

// The stored box on the 0.001 grid: left, top, right, bottom (latitudes times latSign).
struct BoundsCase {
  const char* what;
  double lon, lat, lonPerPixel, latPerPixel;
  int32_t width, height;
  double left, top, right, bottom;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.what; }

class Bounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(Bounds, RoundOutwardOnTheThousandthGrid) {
  const BoundsCase& c = GetParam();
  MapEntry e = WorkedExample();
  e.originLon = c.lon, e.originLat = c.lat, e.lonPerPixel = c.lonPerPixel, e.latPerPixel = c.latPerPixel;
  e.imageWidth = c.width, e.imageHeight = c.height;
  TileData d = Layer(1, 1);
  d.grid.latSign = c.latPerPixel > 0 ? 1 : -1;
  const std::vector<uint8_t> f = BuildTlm(e, d);
  ByteReader r(f.data(), f.size());
  EXPECT_EQ(r.F64LEAt(32), c.left);
  EXPECT_EQ(r.F64LEAt(40), c.top);
  EXPECT_EQ(r.F64LEAt(48), c.right);
  EXPECT_EQ(r.F64LEAt(56), c.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bounds,
    ::testing::Values(
        // Rows counting northward store latitudes as they are; 10.3004 goes up, not to the nearest.
        BoundsCase{"offGridNorthward", 10.0004, 50.0, 0.001, 0.001, 300, 200, 10.0, 50.0, 10.301, 50.2},
        // 0.00048 by 0.00032 degrees: the nearest would give left = right and top = bottom.
        BoundsCase{"smallHighResolution", 8.12345, 47.54321, 4e-7, -4e-7, 1200, 800, 8.123, -47.544, 8.124,
                   -47.542},
        // 0.1 + 200 x 0.001 is a hair above 0.3, 0.3 - 100 x 0.001 a hair below 0.2: they stay.
        BoundsCase{"hairFromTheGrid", 0.1, 0.3, 0.001, -0.001, 200, 100, 0.1, -0.3, 0.3, -0.2}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.what); });

// A leaf: its block, how many entries it holds, and the entries of its first, second and last slots
// (as many as it has). In a Layer() tile t of the table starts 14 t + t (t - 1) / 2 bytes in.
struct Leaf {
  int block;
  int32_t count;
  std::vector<Entry> entries;
};

size_t Slot(const Leaf& leaf, size_t i) { return i < 2 ? i : size_t(leaf.count - 1); }

struct TreeCase {
  int32_t across, down;
  size_t length;
  int32_t rootReference;
  std::vector<Leaf> leaves;
  std::vector<Entry> keys;  // the root's entries, in order
  std::vector<int32_t> childReferences;
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.across << "x" << c.down; }

class TreeShape : public ::testing::TestWithParam<TreeCase> {};

// Leaves are blocks 0, 2, 3, ...; block 1 is the root; the keys sit between the leaves, the tiles
// numbered column by column.
TEST_P(TreeShape, LeavesKeysAndReferences) {
  const TreeCase& c = GetParam();
  const TileData d = Layer(c.across, c.down);
  const int32_t n = c.across * c.down;
  const std::vector<uint8_t> f = BuildTlm(WorkedExample(), d);
  ASSERT_EQ(f.size(), c.length);
  EXPECT_EQ(TlmSize(n), c.length);  // known before the tiles are made
  ByteReader r(f.data(), f.size());
  EXPECT_EQ(r.I32LEAt(4), n);
  EXPECT_EQ(r.I32LEAt(156), int32_t(c.length));
  EXPECT_EQ(r.I32LEAt(264), c.rootReference);
  for (const Leaf& leaf : c.leaves) {
    EXPECT_EQ(r.I32LEAt(Block(leaf.block)), leaf.count);
    EXPECT_EQ(r.I32LEAt(Block(leaf.block) + 4), leaf.count + 65536);
    for (size_t i = 0; i < leaf.entries.size(); ++i)
      ExpectEntry(r, Block(leaf.block) + 8 + 16 * Slot(leaf, i), leaf.entries[i]);
    EXPECT_TRUE(AllZero(f, Block(leaf.block) + 8 + 16 * size_t(leaf.count), Block(leaf.block + 1)));
  }
  const size_t keys = c.keys.size();
  if (keys > 0) {
    EXPECT_EQ(r.I32LEAt(Block(1)), n);
    EXPECT_EQ(r.I32LEAt(Block(1) + 4), int32_t(keys));
    for (size_t i = 0; i < keys; ++i) ExpectEntry(r, Block(1) + 8 + 16 * i, c.keys[i]);
    for (size_t i = 0; i < c.childReferences.size(); ++i)
      EXPECT_EQ(r.I32LEAt(Block(1) + 1592 + 4 * i), c.childReferences[i]) << i;
    EXPECT_TRUE(AllZero(f, Block(1) + 8 + 16 * keys, Block(1) + 1592));
    EXPECT_TRUE(AllZero(f, Block(1) + 1592 + 4 * (keys + 1), Block(2)));
  }
  // Two zero blocks after the last one used (and the unwritten leaf when the last tile is a key).
  EXPECT_TRUE(AllZero(f, f.size() - 2 * 1992, f.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TreeShape,
    ::testing::Values(
        TreeCase{1, 1, 10164, 3932, {{0, 1, {{100, 200, 0, 4}}}}, {}, {}},
        // Column by column: the second slot holds the tile below the first.
        TreeCase{7,
                 10,
                 10164,
                 3932,
                 {{0, 70, {{100, 200, 0, 4}, {100, 201, 0, 123}, {106, 209, 0, 3316}}}},
                 {},
                 {}},
        TreeCase{71,
                 1,
                 14148,
                 5924,
                 {{0, 70, {{100, 200, 0, 4}, {101, 200, 0, 18}, {169, 200, 0, 3316}}}},
                 {{170, 200, 0, 3399}},
                 {3932, 7916}},
        TreeCase{8,
                 9,
                 14148,
                 5924,
                 {{0, 70, {{100, 200, 0, 4}, {100, 201, 0, 144}, {107, 206, 0, 2259}}},
                  {2, 1, {{107, 208, 0, 3483}}}},
                 {{107, 207, 0, 2839}},
                 {3932, 7916}},
        TreeCase{20,
                 10,
                 16140,
                 5924,
                 {{0, 70, {{100, 200, 0, 4}, {100, 201, 0, 474}, {106, 209, 0, 19813}}},
                  {2, 70, {{107, 201, 0, 733}, {107, 202, 0, 1743}, {114, 200, 0, 291}}},
                  {3, 58, {{114, 202, 0, 2191}, {114, 203, 0, 3741}, {119, 209, 0, 22491}}}},
                 {{107, 200, 0, 123}, {114, 201, 0, 1041}},
                 {3932, 7916, 9908}},
        TreeCase{1,
                 142,
                 16140,
                 5924,
                 {{0, 70, {{100, 200, 0, 4}, {100, 201, 0, 18}, {100, 269, 0, 3316}}},
                  {2, 70, {{100, 271, 0, 3483}, {100, 272, 0, 3568}, {100, 340, 0, 11694}}}},
                 {{100, 270, 0, 3399}, {100, 341, 0, 11848}},
                 {3932, 7916, 9908}},
        // 99 keys: the last child reference in the root's last slot, naming block 100.
        TreeCase{7099,
                 1,
                 209364,
                 5924,
                 {{0, 70, {{100, 200, 0, 4}, {101, 200, 0, 18}, {169, 200, 0, 3316}}},
                  {2, 70, {{171, 200, 0, 3483}, {172, 200, 0, 3568}, {240, 200, 0, 11694}}},
                  {100, 70, {{7129, 200, 0, 24798316}, {7130, 200, 0, 24805359}, {7198, 200, 0, 25286629}}}},
                 {},
                 {}}));

TEST(BuildTlm, TheFullestLayerUsesEveryRootSlot) {
  const TileData d = Layer(7099, 1);
  const std::vector<uint8_t> f = BuildTlm(WorkedExample(), d);
  ByteReader r(f.data(), f.size());
  EXPECT_EQ(r.I32LEAt(Block(1) + 4), 99);
  ExpectEntry(r, Block(1) + 8 + 16 * 98, {7128, 200, 0, 24791274});
  EXPECT_EQ(r.I32LEAt(Block(1) + 1592 + 4 * 99), 3932 + 1992 * 100);
}

TEST(BuildTlm, SeventyTwoAndTwoHundredTilesInDetail) {
  {
    const TileData d = Layer(8, 9);
    const std::vector<uint8_t> f = BuildTlm(WorkedExample(), d);
    ByteReader r(f.data(), f.size());
    EXPECT_EQ(r.I32LEAt(Block(1) + 1592), 3932);
    EXPECT_EQ(r.I32LEAt(Block(1) + 1596), 7916);
    EXPECT_EQ(r.I32LEAt(8172), 1);
    EXPECT_EQ(r.I32LEAt(8176), 65537);
  }
  {
    const TileData d = Layer(20, 10);
    const std::vector<uint8_t> f = BuildTlm(WorkedExample(), d);
    ByteReader r(f.data(), f.size());
    EXPECT_EQ(r.I32LEAt(Block(3)), 58);
    EXPECT_EQ(r.I32LEAt(Block(3) + 4), 65594);
    const Entry key0 = EntryAt(r, Block(1) + 8), key1 = EntryAt(r, Block(1) + 24);
    EXPECT_EQ(key0.column, 107);
    EXPECT_EQ(key0.row, 200);
    EXPECT_EQ(key1.column, 114);
    EXPECT_EQ(key1.row, 201);
    EXPECT_EQ(r.I32LEAt(Block(1) + 1592 + 8), 9908);
  }
  {
    // 71 tiles: the child after the only key is never written.
    const std::vector<uint8_t> f = BuildTlm(WorkedExample(), Layer(71, 1));
    EXPECT_TRUE(AllZero(f, Block(2), f.size()));
  }
}

TEST(BuildTlm, RefusesMoreTilesThanTheTreeHolds) {
  EXPECT_THROW(BuildTlm(WorkedExample(), Layer(7100, 1)), std::length_error);
}

}  // namespace
}  // namespace karovel::rmp
