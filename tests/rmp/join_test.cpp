#include "rmp/join.h"

#include <gtest/gtest.h>

#include "rmp/band_tiler.h"
#include "tests/rmp/tile_fixtures.h"

namespace karovel::rmp {
namespace {

catalogue::MapCatalogue Maps(const std::vector<MapEntry>& entries) {
  catalogue::MapCatalogue c;
  for (const MapEntry& e : entries) c.entries[size_t(c.mapCount++)] = e;
  return c;
}

// Neighbours of near scales join, also through a third map; a map apart or of twice the scale does not.
TEST(JoinGroups, TouchingMapsOfNearScales) {
  const MapEntry west = Entry(8.0, 47.0, 0.001, -0.001, 100, 80);
  const MapEntry east = Entry(8.1, 47.0, 0.0012, -0.0012, 100, 80);    // touches west
  const MapEntry south = Entry(8.15, 46.904, 0.001, -0.001, 100, 80);  // touches east only
  const MapEntry apart = Entry(9.0, 47.0, 0.001, -0.001, 100, 80);     // touches nothing
  const MapEntry coarse = Entry(7.8, 47.0, 0.002, -0.002, 100, 80);    // touches west at twice the scale
  const catalogue::MapCatalogue c = Maps({west, east, apart, south, coarse});
  EXPECT_EQ(JoinGroups(c, true), (std::vector<std::vector<int>>{{0, 1, 3}, {2}, {4}}));
  EXPECT_EQ(JoinGroups(c, false), (std::vector<std::vector<int>>{{0}, {1}, {2}, {3}, {4}}));
}

// At the seam of two sheets of one scale each side shows its own sheet's pixels, and where one sheet
// lies over another the later one shows; outside both faces, the fill.
TEST(JoinedRows, EachSheetUpToTheSeamAndTheLaterOneOver) {
  const int w = 40, h = 30, seam = w - 5;  // east begins 5 columns before west ends
  MapEntry west = Entry(8.0, 47.0, 0.001, -0.001, w, h), east = Entry(8.035, 47.0, 0.001, -0.001, w, h);
  west.border = {{0, 0}, {double(w), 0}, {double(w), double(h) - 10}, {0, double(h) - 10}};  // top rows only
  const catalogue::MapCatalogue c = Maps({west, east});
  const std::vector<int> group{0, 1};
  const JoinedLayer layer = JoinedLayerOf(c, group);
  ASSERT_EQ(layer.entry.imageWidth, seam + w);
  ASSERT_EQ(layer.entry.imageHeight, h);
  const testing::RgbImage a = testing::PatternImage(w, h, 1), b = testing::PatternImage(w, h, 2);
  const image::WorkingBitmap ba = Bitmap(a), bb = Bitmap(b);
  std::vector<std::unique_ptr<image::RowReader>> sources;
  sources.push_back(std::make_unique<BitmapRowReader>(ba));
  sources.push_back(std::make_unique<BitmapRowReader>(bb));
  const Rgb fill{1, 2, 3};
  JoinedRows rows(c, group, layer, std::move(sources), fill);
  std::vector<uint8_t> out(size_t(seam + w) * h * 3);
  ASSERT_EQ(rows.ReadRows(out.data(), h), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < seam + w; ++x) {
      const uint8_t* got = &out[(size_t(y) * size_t(seam + w) + size_t(x)) * 3];
      const uint8_t* want = x >= seam ? b.At(x - seam, y) : y < h - 10 ? a.At(x, y) : fill.data();
      ASSERT_TRUE(std::equal(got, got + 3, want)) << x << "," << y;
    }
}

}  // namespace
}  // namespace karovel::rmp
