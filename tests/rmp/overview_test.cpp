#include "rmp/overview.h"

#include <gtest/gtest.h>

#include "rmp/band_tiler.h"
#include "tests/rmp/tile_fixtures.h"

namespace karovel::rmp {
namespace {

// Each overview pixel is the mean of the picture pixels under it: at odd edges, of those there are.
// Deeper levels halve the halves, so their means may differ from the whole area's by a rounding step.
TEST(OverviewRows, EachPixelIsTheMeanOfTheAreaItCovers) {
  for (const auto& [w, h, level] : {std::tuple{7, 5, 1}, std::tuple{9, 3, 1}, std::tuple{32, 24, 3}}) {
    const testing::RgbImage picture = testing::PatternImage(w, h, 5);
    const image::WorkingBitmap bitmap = Bitmap(picture);
    const std::unique_ptr<image::RowReader> rows =
        OverviewRows(std::make_unique<BitmapRowReader>(bitmap), level);
    const int f = 1 << level, ow = (w + f - 1) / f, oh = (h + f - 1) / f;
    ASSERT_EQ(rows->Width(), ow);
    ASSERT_EQ(rows->Height(), oh);
    std::vector<uint8_t> out(size_t(ow) * size_t(oh) * 3);
    // A row at a time, as the band tiler may ask.
    for (int y = 0; y < oh; ++y) ASSERT_EQ(rows->ReadRows(out.data() + size_t(y) * size_t(ow) * 3, 1), 1);
    EXPECT_EQ(rows->ReadRows(out.data(), 1), 0);
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < ow; ++x)
        for (int c = 0; c < 3; ++c) {
          double sum = 0;
          int n = 0;
          for (int sy = y * f; sy < std::min(h, y * f + f); ++sy)
            for (int sx = x * f; sx < std::min(w, x * f + f); ++sx, ++n) sum += picture.At(sx, sy)[c];
          EXPECT_NEAR(out[(size_t(y) * size_t(ow) + size_t(x)) * 3 + size_t(c)], sum / n,
                      level == 1 ? 0.5 : 1.5)
              << w << "x" << h << " level " << level << " at " << x << "," << y;
        }
  }
}

}  // namespace
}  // namespace karovel::rmp
