// Reading by rows: every layout a family reads by rows gives, band after band, exactly the bitmap of
// the whole decode; damage ends in -1 after the rows that decoded; everything else falls back.
#include "image/row_reader.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstring>
#include <functional>

#include "tests/image/decode_check.h"

namespace karovel::testing {
namespace {

// A picture with fine detail in every channel, so that a misplaced row or sample shows.
std::vector<uint8_t> Samples(int width, int height, int components) {
  std::vector<uint8_t> s(size_t(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        s[(size_t(y) * width + x) * components + c] = uint8_t(x * (3 + c) + y * (7 - c) + ((x ^ y) & 8) * 9);
  return s;
}

std::vector<uint8_t> Jpeg(int components, int space, bool subsampled, bool progressive = false,
                          bool restarts = false) {
  const int width = 203, height = 77;
  return EncodeJpegSamples(Samples(width, height, components).data(), width, height, components, space, 85,
                           [&](jpeg_compress_struct& cinfo) {
                             if (!subsampled)
                               for (int c = 0; c < cinfo.num_components; ++c)
                                 cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
                             if (space == JCS_CMYK) cinfo.write_Adobe_marker = TRUE;
                             if (progressive) jpeg_simple_progression(&cinfo);
                             if (restarts) cinfo.restart_in_rows = 3;
                           });
}

struct Layout {
  const char* name;  // also the file's name
  std::function<std::vector<uint8_t>()> make;
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// Reads the whole picture in bands of band rows; -1 ends it early.
struct ByRows {
  bool opened = false;
  int32_t width = 0, height = 0, rows = 0, last = 0;
  std::vector<uint8_t> pixels;
};

ByRows ReadByRows(const std::string& path, int32_t band, const ImageLoadProgressFn& progress = {}) {
  ByRows result;
  std::unique_ptr<image::RowReader> reader = image::OpenRowReader(path, progress);
  if (!reader) return result;
  result.opened = true;
  result.width = reader->Width();
  result.height = reader->Height();
  const size_t rowBytes = size_t(result.width) * 3;
  std::vector<uint8_t> buffer(rowBytes * band);
  for (;;) {
    result.last = reader->ReadRows(buffer.data(), band);
    if (result.last <= 0) break;
    result.pixels.insert(result.pixels.end(), buffer.begin(), buffer.begin() + long(rowBytes * result.last));
    result.rows += result.last;
  }
  return result;
}

class RowLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(RowLayout, BandsEqualTheWholeDecode) {
  TempDir dir;
  const std::string path = dir.File(GetParam().name);
  WriteFile(path, GetParam().make());
  image::WorkingBitmap whole;
  ASSERT_TRUE(image::DecodeImage(path, whole).Ok());
  for (int32_t band : {1, 7, 256}) {
    std::vector<LoadStage> stages;
    ByRows rows = ReadByRows(path, band, [&](LoadStage stage, int) { stages.push_back(stage); });
    ASSERT_TRUE(rows.opened) << band;
    EXPECT_EQ(rows.last, 0) << band;
    ASSERT_EQ(rows.width, whole.width);
    ASSERT_EQ(rows.rows, whole.height) << band;
    EXPECT_EQ(0, std::memcmp(rows.pixels.data(), whole.pixels.get(), rows.pixels.size())) << band;
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages.front(), LoadStage::Starting);
    EXPECT_EQ(stages.back(), LoadStage::Ending);
    EXPECT_EQ(std::count(stages.begin(), stages.end(), LoadStage::Ending), 1);
  }
}

// A file cut in its pixel data: the rows before the damage, then -1, as the whole decode refuses it.
TEST_P(RowLayout, DamageEndsInMinusOne) {
  TempDir dir;
  std::vector<uint8_t> file = GetParam().make();
  const std::string intact = dir.File(std::string("intact-") + GetParam().name);
  WriteFile(intact, file);
  image::WorkingBitmap whole;
  ASSERT_TRUE(image::DecodeImage(intact, whole).Ok());
  file.resize(file.size() * 2 / 3);
  const std::string path = dir.File(GetParam().name);
  WriteFile(path, file);
  image::WorkingBitmap none;
  EXPECT_FALSE(image::DecodeImage(path, none).Ok());
  ByRows rows = ReadByRows(path, 5);
  ASSERT_TRUE(rows.opened);
  EXPECT_EQ(rows.last, -1);
  EXPECT_LT(rows.rows, whole.height);
  EXPECT_EQ(0, std::memcmp(rows.pixels.data(), whole.pixels.get(), rows.pixels.size()));
}

INSTANTIATE_TEST_SUITE_P(Jpeg, RowLayout,
                         ::testing::Values(Layout{"gray.jpg", [] { return Jpeg(1, JCS_GRAYSCALE, false); }},
                                           Layout{"rgb.jpg", [] { return Jpeg(3, JCS_RGB, false); }},
                                           Layout{"subsampled.jpg", [] { return Jpeg(3, JCS_RGB, true); }},
                                           Layout{"restarts.jpg",
                                                  [] { return Jpeg(3, JCS_RGB, true, false, true); }},
                                           Layout{"cmyk.jpg", [] { return Jpeg(4, JCS_CMYK, false); }}),
                         [](const auto& info) {
                           return std::string(info.param.name).substr(0, std::strlen(info.param.name) - 4);
                         });

// The whole decode is left to the loader: other families, layouts that need the whole picture, files
// whose header is damaged, files that are not there.
TEST(RowReader, OtherFilesFallBack) {
  TempDir dir;
  std::vector<uint8_t> badHeader = Jpeg(3, JCS_RGB, false);
  badHeader.resize(100);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"progressive.jpg", Jpeg(3, JCS_RGB, true, true)},
      {"map.bmp", EncodeBmp24(PatternImage(9, 9))},
      {"header.jpg", badHeader},
      {"empty.jpg", {}},
  };
  for (const auto& [name, bytes] : files) {
    WriteFile(dir.File(name), bytes);
    EXPECT_EQ(image::OpenRowReader(dir.File(name)), nullptr) << name;
  }
  EXPECT_EQ(image::OpenRowReader(dir.File("absent.jpg")), nullptr);
  EXPECT_EQ(image::OpenRowReader(dir.path()), nullptr);
}

}  // namespace
}  // namespace karovel::testing
