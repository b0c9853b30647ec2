#include "rmp/join.h"

#include <gtest/gtest.h>

#include "rmp/band_tiler.h"
#include "rmp/build_rmp.h"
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

// Maps in a row, each touching the next, at the given scales (degrees per pixel as multiples of 0.001;
// one number scales both axes, a pair scales across and down apart).
catalogue::MapCatalogue Row(const std::vector<std::pair<double, double>>& scales) {
  std::vector<MapEntry> row;
  double lon = 8.0;
  for (const auto& [across, down] : scales) {
    row.push_back(Entry(lon, 47.0, 0.001 * across, -0.001 * down, 100, 80));
    lon += 100 * 0.001 * across;
  }
  return Maps(row);
}

// However maps chain, a group's finest and coarsest scales stay within the factor on each axis.
TEST(JoinGroups, AChainDoesNotStretchAGroupPastTheFactor) {
  using Groups = std::vector<std::vector<int>>;
  const struct {
    std::vector<std::pair<double, double>> scales;
    Groups groups;
  } cases[] = {
      {{{1, 1}, {1.4, 1.4}, {1.96, 1.96}}, {{0, 1}, {2}}},  // each pair near, the ends not
      {{{1.96, 1.96}, {1.4, 1.4}, {1, 1}}, {{0, 1}, {2}}},
      {{{1, 1}, {1.2, 1.2}, {1.44, 1.44}}, {{0, 1, 2}}},  // the ends within the factor
      {{{1, 1}, {1, 1.4}, {1, 1.96}}, {{0, 1}, {2}}},     // down only
      {{{1, 1}, {1.3, 1.3}, {0.8, 0.8}}, {{0, 1}, {2}}},  // a finer map past the group's coarsest
  };
  for (const auto& c : cases) EXPECT_EQ(JoinGroups(Row(c.scales), true), c.groups) << c.scales[2].first;
}

// A joined layer of more tiles than a layer holds is asked about as a map is, though each of its maps
// fits one layer.
TEST(SplitQuestions, AJoinedLayerIsAskedAboutAsAWhole) {
  const MapEntry west = Entry(8.0, 47.0, 0.001, -0.001, 300, 80);
  const MapEntry east = Entry(8.3, 47.0, 0.001, -0.001, 300, 80);  // touches west
  const catalogue::MapCatalogue c = Maps({west, east});
  BuildOptions options;
  options.layerTiles = int32_t(std::max(NeededLayers(west).tiles, NeededLayers(east).tiles));
  EXPECT_TRUE(SplitQuestions(c, options).empty());
  options.join = true;
  EXPECT_EQ(SplitQuestions(c, options).size(), 1u);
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

// A sheet off the layer's pixel grid is resampled bilinearly: a picture whose colours grow linearly
// across and down reads back as the same ramp at each layer pixel's place in it, however the rows are
// asked for and however many threads draw them.
TEST(JoinedRows, SheetOffTheGridIsResampledAtItsPlace) {
  const int w = 40, h = 100;
  const MapEntry west = Entry(8.0, 47.0, 0.001, -0.001, w, h);
  const MapEntry east = Entry(8.03975, 46.9995, 0.001, -0.001, w, h);  // a quarter and a half pixel off
  const catalogue::MapCatalogue c = Maps({west, east});
  const std::vector<int> group{0, 1};
  const JoinedLayer layer = JoinedLayerOf(c, group);
  testing::RgbImage ramp{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ramp.At(x, y)[0] = uint8_t(4 * x);
      ramp.At(x, y)[1] = uint8_t(2 * y);
    }
  const image::WorkingBitmap bw = Bitmap(testing::PatternImage(w, h, 1)), be = Bitmap(ramp);
  const int32_t lw = layer.entry.imageWidth, lh = layer.entry.imageHeight;
  for (const auto& [threads, step] : {std::pair{2, lh}, std::pair{1, 1}, std::pair{2, 7}}) {
    std::vector<std::unique_ptr<image::RowReader>> sources;
    sources.push_back(std::make_unique<BitmapRowReader>(bw));
    sources.push_back(std::make_unique<BitmapRowReader>(be));
    JoinedRows rows(c, group, layer, std::move(sources), Rgb{}, threads);
    std::vector<uint8_t> out(size_t(lw) * size_t(lh) * 3);
    for (int32_t y = 0; y < lh; y += step)
      ASSERT_EQ(rows.ReadRows(out.data() + size_t(y) * size_t(lw) * 3, step), std::min(step, lh - y));
    for (int y = 0; y < lh; ++y)
      for (int x = 0; x < lw; ++x) {
        const double sx = (layer.entry.originLon + (x + 0.5) * 0.001 - east.originLon) / 0.001 - 0.5;
        const double sy = (east.originLat - (layer.entry.originLat - (y + 0.5) * 0.001)) / 0.001 - 0.5;
        if (sx < 0 || sx > w - 1 || sy < 0 || sy > h - 1) continue;
        const uint8_t* got = &out[(size_t(y) * size_t(lw) + size_t(x)) * 3];
        ASSERT_NEAR(got[0], 4 * sx, 1) << threads << " " << step << " " << x << "," << y;
        ASSERT_NEAR(got[1], 2 * sy, 1) << threads << " " << step << " " << x << "," << y;
      }
  }
}

// Four sheets whose borders meet on two seams, each drawn a little apart (a crack along the seam, the
// way borders carried through separate warps meet), their pictures off the layer's pixels or on them:
// every layer pixel inside the block they cover shows one sheet's face colour, never the fill nor the
// collar around a face.
TEST(JoinedRows, InsideTheSheetsFacesNoPixelIsFillOrCollar) {
  const struct {
    const char* name;
    double off;    // pixels the eastern and southern sheets' pictures lie off the layer's grid
    double crack;  // how far the western and northern borders fall short of the seam at its middle
  } cases[] = {{"OnTheGrid", 0, 0.6}, {"OffTheGrid", 0.25, 0.6}, {"OffTheGridNoCrack", 0.3, 0}};
  constexpr int Collar = 8, FaceW = 44, FaceH = 34, W = FaceW + 2 * Collar, H = FaceH + 2 * Collar;
  constexpr double Step = 0.001;
  const Rgb fill{1, 2, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MapEntry> sheets;
    std::vector<testing::RgbImage> pictures;
    std::vector<Rgb> colours;
    for (int k = 0; k < 4; ++k) {
      const int i = k % 2, j = k / 2;  // column and row of the sheet
      const double dx = i * c.off, dy = j * c.off;
      MapEntry e = Entry(8.0 + (i * FaceW - Collar + dx) * Step, 47.0 - (j * FaceH - Collar + dy) * Step,
                         Step, -Step, W, H);
      const double left = Collar - dx, top = Collar - dy, right = left + FaceW, bottom = top + FaceH;
      // The western sheets' east edges and the northern sheets' south edges bend in at their middles.
      const double eastIn = i == 0 ? c.crack : 0, southIn = j == 0 ? c.crack : 0;
      e.border = {{left, top},
                  {right, top},
                  {right - eastIn, top + FaceH / 2.0},
                  {right, bottom},
                  {left + FaceW / 2.0, bottom - southIn},
                  {left, bottom}};
      colours.push_back({uint8_t(40 + 50 * k), uint8_t(200 - 30 * k), 90});
      testing::RgbImage picture{W, H, std::vector<uint8_t>(size_t(W) * H * 3, 0)};  // a black collar
      std::vector<Span> spans;
      for (int y = 0; y < H; ++y) {
        FaceSpans(e.border, y, W, spans);
        for (const Span& s : spans)
          for (int x = s.first; x < s.last; ++x)
            std::copy(colours[k].begin(), colours[k].end(), picture.At(x, y));
      }
      sheets.push_back(e);
      pictures.push_back(picture);
    }
    const catalogue::MapCatalogue maps = Maps(sheets);
    const std::vector<int> group{0, 1, 2, 3};
    const JoinedLayer layer = JoinedLayerOf(maps, group);
    std::vector<image::WorkingBitmap> bitmaps;
    std::vector<std::unique_ptr<image::RowReader>> sources;
    for (const testing::RgbImage& p : pictures) bitmaps.push_back(Bitmap(p));
    for (const image::WorkingBitmap& b : bitmaps) sources.push_back(std::make_unique<BitmapRowReader>(b));
    JoinedRows rows(maps, group, layer, std::move(sources), fill);
    const int32_t lw = layer.entry.imageWidth, lh = layer.entry.imageHeight;
    std::vector<uint8_t> out(size_t(lw) * size_t(lh) * 3);
    ASSERT_EQ(rows.ReadRows(out.data(), lh), lh);
    // The block: from the north-western face's corner to the south-eastern one's.
    const catalogue::PixelPoint from = layer.faces[0][0], to = layer.faces[3][3];
    int checked = 0;
    for (int y = 0; y < lh; ++y)
      for (int x = 0; x < lw; ++x) {
        if (x + 0.5 <= from.x || x + 0.5 >= to.x || y + 0.5 <= from.y || y + 0.5 >= to.y) continue;
        const uint8_t* got = &out[(size_t(y) * size_t(lw) + size_t(x)) * 3];
        ++checked;
        ASSERT_TRUE(std::any_of(colours.begin(), colours.end(),
                                [&](const Rgb& colour) { return std::equal(got, got + 3, colour.begin()); }))
            << x << "," << y << ": " << int(got[0]) << " " << int(got[1]) << " " << int(got[2]);
      }
    EXPECT_GE(checked, 2 * FaceW * 2 * FaceH - 4 * (FaceW + FaceH));
  }
}

}  // namespace
}  // namespace karovel::rmp
