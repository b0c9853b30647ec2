// Reading by rows: every layout a family reads by rows gives, band after band, exactly the bitmap of
// the whole decode; damage ends in -1 after the rows that decoded; everything else falls back.
#include "image/row_reader.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "tests/image/decode_check.h"
#include "tests/support/family_writers.h"

namespace karovel::testing {
namespace {

// A picture with fine detail in every channel, so that a misplaced row or sample shows.
std::vector<uint8_t> Samples(int width, int height, int components) {
  // The ((x^y)&8)*9 term adds 72 in an 8×8 checkerboard on top of the ramps. Example: x=8, y=0,
  // c=0 gives 24+0+72=96.
  std::vector<uint8_t> s(size_t(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        s[(size_t(y) * width + x) * components + c] = uint8_t(x * (3 + c) + y * (7 - c) + ((x ^ y) & 8) * 9);
  return s;
}

// 203×77 is a multiple of neither 8 nor 16, so the last blocks are partial. The callback edits
// cinfo before compression.
std::vector<uint8_t> Jpeg(int components, int space, bool subsampled, bool progressive = false,
                          bool restarts = false) {
  const int width = 203, height = 77;
  return EncodeJpegSamples(Samples(width, height, components).data(), width, height, components, space, 85,
                           [&](jpeg_compress_struct& cinfo) {
                             // Sampling factors of 1 for every component turn chroma subsampling
                             // off.
                             if (!subsampled)
                               for (int c = 0; c < cinfo.num_components; ++c)
                                 cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
                             if (space == JCS_CMYK) cinfo.write_Adobe_marker = TRUE;
                             if (progressive) jpeg_simple_progression(&cinfo);
                             // restart_in_rows is counted in MCU rows, so a restart marker follows
                             // every third MCU row.
                             if (restarts) cinfo.restart_in_rows = 3;
                           });
}

void PngWrite(png_structp png, png_bytep data, size_t length) {
  // The io pointer is the output vector given to png_set_write_fn. Each chunk libpng writes is
  // appended to it.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Writing goes to memory, so there is nothing to flush.
void PngFlush(png_structp) {}

// Any stored bytes are valid samples of any depth (a full palette covers every index), so the rows are
// the sample bytes themselves.
std::vector<uint8_t> Png(int colorType, int depth, bool transparency = false, bool interlaced = false) {
  const int width = 131, height = 45;
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, depth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // 2^min(depth, 8) entries cover every index a palette image of that depth can hold. For 16-bit
  // types the palette is never stored.
  std::vector<png_color> palette(size_t(1) << std::min(depth, 8));
  for (size_t i = 0; i < palette.size(); ++i)
    palette[i] = png_color{uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * i)};
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  std::vector<uint8_t> alpha(palette.size(), 90);
  png_color_16 key{1, 20, 30, 40, 1};
  // libpng stores tRNS as the per-entry alphas for palette images, and as the key colour (grey 1,
  // or RGB 20, 30, 40) for the other types.
  if (transparency) png_set_tRNS(png, info, alpha.data(), int(alpha.size()), &key);
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // The row bytes are treated as a one-component picture as wide as a packed row, so each row is
  // simply its bytes.
  std::vector<uint8_t> samples = Samples(int(rowBytes), height, 1);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) png_write_row(png, samples.data() + size_t(y) * rowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A TIFF of the given layout, 8-bit samples (or 16, 4, 1) of a picture with detail everywhere.
std::vector<uint8_t> Tiff(TiffSpec spec) {
  // The spec's size is replaced by 45×29. max masks each sample to the depth: 255 for 8 bits, 15
  // for 4, 1 for 1.
  spec.width = 45;
  spec.height = 29;
  const uint32_t max = (1u << spec.bits) - 1;
  return WriteTiff(spec,
                   [max](int x, int y, int s) { return uint32_t(x * (5 + s) + y * 11 + (x ^ y)) & max; });
}

struct Layout {
  const char* name;  // also the file's name
  // Builds the file's bytes afresh on each call.
  std::function<std::vector<uint8_t>()> make;
  // Damage in the pixel data; none: a cut after two thirds of the file.
  std::function<void(std::vector<uint8_t>&)> damage = {};
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// Reads the whole picture in bands of band rows; -1 ends it early.
struct ByRows {
  bool opened = false;
  int32_t width = 0, height = 0, rows = 0, last = 0;
  std::vector<uint8_t> pixels;
};

// Opens with OpenRowReader, then asks for band rows at a time, appending only the rows each call
// reports, at 3 bytes per pixel. A null reader returns with opened false.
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
    // A positive value is the number of rows delivered. Zero or less ends the loop, and that value
    // is kept in last.
    if (result.last <= 0) break;
    // The final band can be short. Example: with 77 rows and a band of 256, the first call returns
    // 77 and the next returns 0.
    result.pixels.insert(result.pixels.end(), buffer.begin(), buffer.begin() + long(rowBytes * result.last));
    result.rows += result.last;
  }
  return result;
}

class RowLayout : public ::testing::TestWithParam<Layout> {};
class RowDamage : public ::testing::TestWithParam<Layout> {};

TEST_P(RowLayout, BandsEqualTheWholeDecode) {
  TempDir dir;
  const std::string path = dir.File(GetParam().name);
  WriteFile(path, GetParam().make());
  image::WorkingBitmap whole;
  ASSERT_TRUE(image::DecodeImage(path, whole).Ok());
  // Bands of one row, of seven, and of more rows than any test picture has.
  for (int32_t band : {1, 7, 256}) {
    std::vector<LoadStage> stages;
    // The progress callback records each stage reported while the reader works.
    ByRows rows = ReadByRows(path, band, [&](LoadStage stage, int) { stages.push_back(stage); });
    ASSERT_TRUE(rows.opened) << band;
    EXPECT_EQ(rows.last, 0) << band;
    ASSERT_EQ(rows.width, whole.width);
    ASSERT_EQ(rows.rows, whole.height) << band;
    // The concatenated bands must match, byte for byte, the start of the bitmap from the whole
    // decode.
    EXPECT_EQ(0, std::memcmp(rows.pixels.data(), whole.pixels.get(), rows.pixels.size())) << band;
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages.front(), LoadStage::Starting);
    EXPECT_EQ(stages.back(), LoadStage::Ending);
    // Ending must arrive exactly once, and last.
    EXPECT_EQ(std::count(stages.begin(), stages.end(), LoadStage::Ending), 1);
  }
}

// A file cut in its pixel data: the rows before the damage, then -1, as the whole decode refuses it.
TEST_P(RowDamage, EndsInMinusOne) {
  TempDir dir;
  std::vector<uint8_t> file = GetParam().make();
  const std::string intact = dir.File(std::string("intact-") + GetParam().name);
  WriteFile(intact, file);
  image::WorkingBitmap whole;
  ASSERT_TRUE(image::DecodeImage(intact, whole).Ok());
  // Layouts with their own damage apply it. The rest are cut to two thirds of their length.
  if (GetParam().damage)
    GetParam().damage(file);
  else
    file.resize(file.size() * 2 / 3);
  const std::string path = dir.File(GetParam().name);
  WriteFile(path, file);
  image::WorkingBitmap none;
  // The whole decode must refuse the damaged file. Otherwise comparing against it would prove
  // nothing.
  EXPECT_FALSE(image::DecodeImage(path, none).Ok());
  ByRows rows = ReadByRows(path, 5);
  ASSERT_TRUE(rows.opened);
  EXPECT_EQ(rows.last, -1);
  EXPECT_LT(rows.rows, whole.height);
  // Some damaged files give no row at all (then there is nothing to compare).
  EXPECT_TRUE(std::equal(rows.pixels.begin(), rows.pixels.end(), whole.pixels.get()));
}

// Strips the extension, so "gray.jpg" becomes the test name "gray".
std::string TestName(const ::testing::TestParamInfo<Layout>& info) {
  std::string name = info.param.name;
  return name.substr(0, name.find('.'));
}

// Progressive JPEG is absent here because the reader does not open it, as the fallback test shows.
std::vector<Layout> JpegLayouts() {
  return {{"gray.jpg", [] { return Jpeg(1, JCS_GRAYSCALE, false); }},
          {"rgb.jpg", [] { return Jpeg(3, JCS_RGB, false); }},
          {"subsampled.jpg", [] { return Jpeg(3, JCS_RGB, true); }},
          {"restarts.jpg", [] { return Jpeg(3, JCS_RGB, true, false, true); }},
          {"cmyk.jpg", [] { return Jpeg(4, JCS_CMYK, false); }}};
}
INSTANTIATE_TEST_SUITE_P(Jpeg, RowLayout, ::testing::ValuesIn(JpegLayouts()), TestName);
INSTANTIATE_TEST_SUITE_P(Jpeg, RowDamage, ::testing::ValuesIn(JpegLayouts()), TestName);

std::vector<Layout> PngLayouts() {
  struct Kind {
    const char* name;
    int colorType, depth;
    bool transparency;
  };
  static const Kind kinds[] = {
      {"gray1.png", PNG_COLOR_TYPE_GRAY, 1, false},
      {"gray2.png", PNG_COLOR_TYPE_GRAY, 2, false},
      {"gray4.png", PNG_COLOR_TYPE_GRAY, 4, false},
      {"gray8trns.png", PNG_COLOR_TYPE_GRAY, 8, true},
      {"gray16.png", PNG_COLOR_TYPE_GRAY, 16, false},
      {"grayalpha8.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
      {"grayalpha16.png", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
      {"rgb8.png", PNG_COLOR_TYPE_RGB, 8, false},
      {"rgb16trns.png", PNG_COLOR_TYPE_RGB, 16, true},
      {"rgba8.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
      {"rgba16.png", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
      {"palette1.png", PNG_COLOR_TYPE_PALETTE, 1, false},
      {"palette4trns.png", PNG_COLOR_TYPE_PALETTE, 4, true},
      {"palette8.png", PNG_COLOR_TYPE_PALETTE, 8, false},
  };
  std::vector<Layout> layouts;
  for (const Kind& k : kinds)
    layouts.push_back({k.name, [k] { return Png(k.colorType, k.depth, k.transparency); }});
  return layouts;
}
INSTANTIATE_TEST_SUITE_P(Png, RowLayout, ::testing::ValuesIn(PngLayouts()), TestName);
INSTANTIATE_TEST_SUITE_P(Png, RowDamage, ::testing::ValuesIn(PngLayouts()), TestName);

// Strips and tiles, chunky and planar, the codec families, upside down.
std::vector<Layout> TiffLayouts() {
  struct Kind {
    const char* name;
    uint16_t photometric, bits, samples, compression, planar = PLANARCONFIG_CONTIG;
    uint32_t rowsPerStrip = 5, tile = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
  };
  static const Kind kinds[] = {
      {"strips.tif", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE},
      {"lzw.tif", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW},
      {"deflate.tif", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE},
      {"onestrip.tif", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 1000},
      {"tiles.tif", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 0, 16},
      {"tilesdeflate.tif", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_CONTIG, 0, 16},
      {"planes.tif", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, PLANARCONFIG_SEPARATE},
      {"planetiles.tif", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE, PLANARCONFIG_SEPARATE, 0, 16},
      {"bottomup.tif", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, PLANARCONFIG_CONTIG, 4, 0,
       ORIENTATION_BOTLEFT},
      {"bottomuptiles.tif", PHOTOMETRIC_RGB, 8, 3, COMPRESSION_NONE, PLANARCONFIG_CONTIG, 0, 16,
       ORIENTATION_BOTRIGHT},
      {"rgb16.tif", PHOTOMETRIC_RGB, 16, 3, COMPRESSION_ADOBE_DEFLATE},
      {"gray4.tif", PHOTOMETRIC_MINISBLACK, 4, 1, COMPRESSION_NONE},
      {"fax.tif", PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX4, PLANARCONFIG_CONTIG, 7},
      {"cmyk.tif", PHOTOMETRIC_SEPARATED, 8, 4, COMPRESSION_LZW},
  };
  std::vector<Layout> layouts;
  for (const Kind& k : kinds)
    layouts.push_back({k.name, [k] {
                         // The size given here is overwritten by Tiff.
                         return Tiff({"", k.photometric, k.bits, k.samples, k.compression, k.planar,
                                      k.rowsPerStrip, k.tile, k.orientation});
                       }});
  return layouts;
}
// Only the deflate layouts get a damage test, from DamagedTiffs below.
INSTANTIATE_TEST_SUITE_P(Tiff, RowLayout, ::testing::ValuesIn(TiffLayouts()), TestName);

// The directory lies at the end of the file, so the damage is in the pixel data of one band; deflate
// data carries a checksum, so the damage shows in the band it hits.
void Scribble(std::vector<uint8_t>& file) {
  // Overwrites 40 bytes starting at the middle of the file with the values i*97.
  for (size_t i = file.size() / 2; i < file.size() / 2 + 40; ++i) file[i] = uint8_t(i * 97);
}
std::vector<Layout> DamagedTiffs() {
  std::vector<Layout> layouts;
  // layout is a copy, so adding damage leaves the list from TiffLayouts as it was.
  for (Layout layout : TiffLayouts())
    if (std::string(layout.name) == "deflate.tif" || std::string(layout.name) == "tilesdeflate.tif") {
      layout.damage = Scribble;
      layouts.push_back(layout);
    }
  return layouts;
}
INSTANTIATE_TEST_SUITE_P(Tiff, RowDamage, ::testing::ValuesIn(DamagedTiffs()), TestName);

// The whole decode is left to the loader: other families, layouts that need the whole picture, files
// whose header is damaged, files that are not there.
TEST(RowReader, OtherFilesFallBack) {
  TempDir dir;
  std::vector<uint8_t> badHeader = Jpeg(3, JCS_RGB, false);
  // Only the first 100 bytes are kept, so the file stops inside its header.
  badHeader.resize(100);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"progressive.jpg", Jpeg(3, JCS_RGB, true, true)},
      {"interlaced.png", Png(PNG_COLOR_TYPE_RGB, 8, false, true)},
      {"map.bmp", EncodeBmp24(PatternImage(9, 9))},
      {"header.jpg", badHeader},
      {"empty.jpg", {}},
  };
  for (const auto& [name, bytes] : files) {
    WriteFile(dir.File(name), bytes);
    // A null reader means the caller must fall back to the whole decode.
    EXPECT_EQ(image::OpenRowReader(dir.File(name)), nullptr) << name;
  }
  EXPECT_EQ(image::OpenRowReader(dir.File("absent.jpg")), nullptr);
  // A directory is not a readable image either.
  EXPECT_EQ(image::OpenRowReader(dir.path()), nullptr);
}

// The family is the loader's: content first, then the extension.
TEST(RowReader, ChoosesTheFamilyAsTheLoaderDoes) {
  TempDir dir;
  // PNG bytes under a .jpg name: the loader picks PNG from the content, and the row reader must do
  // the same.
  WriteFile(dir.File("scan.jpg"), Png(PNG_COLOR_TYPE_RGB, 8));
  image::WorkingBitmap whole;
  ASSERT_EQ(image::DecodeImage(dir.File("scan.jpg"), whole).family->id, image::FamilyId::Png);
  ByRows rows = ReadByRows(dir.File("scan.jpg"), 64);
  ASSERT_TRUE(rows.opened);
  EXPECT_EQ(rows.rows, whole.height);
  // The rows must match the whole decode that chose the same family.
  EXPECT_EQ(0, std::memcmp(rows.pixels.data(), whole.pixels.get(), rows.pixels.size()));
}

}  // namespace
}  // namespace karovel::testing
