/*
 * Tests the tile cutter and the builder of tile data for one map. CutTile copies a 256 x 256
 * window of the bitmap at a pixel offset and leaves black wherever the window leaves the picture.
 * BuildTileData places the worked example's 300 x 200 picture on the grid and writes one record
 * per tile plus one shared buffer of streams. The tests decode those streams with libjpeg through
 * a setjmp-guarded helper. They check the frame type, JFIF marker, sampling, quantisation tables
 * and closeness to CutTile's crop, and also the progress values reported while building.
 */
#include "rmp/tile_data.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "base/byte_reader.h"
#include "tests/rmp/tile_fixtures.h"
#include "tests/support/image_writers.h"

namespace karovel::rmp {
namespace {

TEST(CutTile, CopiesOneToOneAndFillsBlackOutside) {
  const testing::RgbImage picture = testing::PatternImage(300, 200);
  const image::WorkingBitmap bitmap = Bitmap(picture);
  // Prefilled with a nonzero byte, so any pixel CutTile leaves unwritten outside the picture fails
  // the black check.
  std::vector<uint8_t> tile(256 * 256 * 3, 0x55);
  CutTile(bitmap, -48, -64, tile.data());
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint8_t* px = &tile[(size_t(y) * 256 + size_t(x)) * 3];
      // Tile pixel (x, y) shows picture pixel (x - 48, y - 64); tile (48, 64) is picture (0, 0).
      const int sx = x - 48, sy = y - 64;
      if (sx < 0 || sy < 0 || sx >= 300 || sy >= 200) {
        ASSERT_EQ(px[0] | px[1] | px[2], 0) << x << "," << y;
      } else {
        ASSERT_EQ(0, std::memcmp(px, picture.At(sx, sy), 3)) << x << "," << y;
      }
    }
  // At x = 464 the window starts past the 300-pixel width, so the whole tile must be black.
  CutTile(bitmap, 464, 0, tile.data());
  EXPECT_EQ(std::count(tile.begin(), tile.end(), 0), long(tile.size()));
}

// Decodes a tile stream; fills the facts a test looks at.
struct DecodedTile {
  bool ok = false;
  bool progressive = false;
  bool jfif = false;
  int components = 0;
  // Horizontal and vertical sampling factors of up to three components.
  int sampling[3][2] = {};
  int width = 0, height = 0;
  std::vector<uint16_t> luminance, chrominance;  // natural order
  // Sized by Decode to one 256 x 256 RGB tile before decoding writes into it.
  std::vector<uint8_t> rgb;
};

// pub must stay first: TestJpegExit casts cinfo->err, which points at pub, back to the whole
// struct to reach jump.
struct TestJpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back into DecodeRaw
// so a bad stream makes the test fail instead.
extern "C" void TestJpegExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<TestJpegError*>(cinfo->err)->jump, 1);
}

// No C++ object with a destructor lives in this frame across setjmp.
bool DecodeRaw(const uint8_t* data, size_t size, DecodedTile* out) {
  jpeg_decompress_struct cinfo;
  TestJpegError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = TestJpegExit;
  // setjmp returns nonzero only when TestJpegExit jumps here, so any libjpeg error after this
  // point frees the decoder and reports failure.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  out->progressive = cinfo.progressive_mode;
  out->jfif = cinfo.saw_JFIF_marker;
  out->components = cinfo.num_components;
  for (int c = 0; c < cinfo.num_components && c < 3; ++c) {
    out->sampling[c][0] = cinfo.comp_info[c].h_samp_factor;
    out->sampling[c][1] = cinfo.comp_info[c].v_samp_factor;
  }
  // Tables 0 and 1 are read as luminance and chrominance; an empty slot reads as zeros, which then
  // fail the comparison.
  for (int i = 0; i < 64; ++i) {
    out->luminance[size_t(i)] = cinfo.quant_tbl_ptrs[0] ? cinfo.quant_tbl_ptrs[0]->quantval[i] : 0;
    out->chrominance[size_t(i)] = cinfo.quant_tbl_ptrs[1] ? cinfo.quant_tbl_ptrs[1]->quantval[i] : 0;
  }
  // Asks for RGB output whatever colour space the stream holds, so it can be compared with the RGB
  // crop.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out->width = int(cinfo.output_width);
  out->height = int(cinfo.output_height);
  // out->rgb holds exactly one 256 x 256 x 3 tile, so any other output size is refused before
  // scanlines are written.
  if (out->width != 256 || out->height != 256 || cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->rgb.data() + size_t(cinfo.output_scanline) * 256 * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The vectors are sized here because DecodeRaw writes into them by index and must keep no
// destructor-bearing object in its own frame.
DecodedTile Decode(const uint8_t* data, size_t size) {
  DecodedTile t;
  t.luminance.resize(64);
  t.chrominance.resize(64);
  t.rgb.resize(256 * 256 * 3);
  t.ok = DecodeRaw(data, size, &t);
  return t;
}

// Peak signal-to-noise ratio over all bytes, from their mean squared error. If every byte is off
// by 1, the mean is 1 and the result is 10 * log10(65025), about 48.1. Identical inputs return 99
// instead of dividing by zero.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// The standard tables (natural order) scaled for quality 90: (q * 20 + 50) / 100, at least 1.
std::vector<uint16_t> Quality90(const int (&base)[64]) {
  std::vector<uint16_t> t;
  // Integer arithmetic: an entry of 16 gives (320 + 50) / 100 = 3, and 99 gives 20.
  for (int q : base) t.push_back(uint16_t(std::max(1, (q * 20 + 50) / 100)));
  return t;
}

const int StdLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                              14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                              18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                              49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int StdChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Each test gets a freshly built set of tiles from the smooth map-like picture, so the JPEG
// fidelity check is not judged on noise.
class TileStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    picture = MapLikePicture(300, 200);
    bitmap = Bitmap(picture);
    Progress progress;
    progress.progressPercent = 5;
    tiles = BuildTileData(WorkedExample(), bitmap, 3, progress, 1);
  }
  testing::RgbImage picture;
  image::WorkingBitmap bitmap;
  TileData tiles;
};

TEST_F(TileStreams, RecordsAndBufferFollowTheTileOrder) {
  ASSERT_EQ(tiles.table.size(), 4u);
  // The worked example covers 2 x 2 tiles. They start 48 pixels left of and 64 above the picture
  // and are 256 apart, in row-major order.
  const int32_t xs[] = {-48, 208, -48, 208}, ys[] = {-64, -64, 192, 192};
  size_t offset = 0;
  for (size_t t = 0; t < 4; ++t) {
    const TileRecord& r = tiles.table[t];
    EXPECT_EQ(r.imageX, xs[t]);
    EXPECT_EQ(r.imageY, ys[t]);
    EXPECT_EQ(size_t(r.dataOffset), offset);
    // Each stream is preceded by four bytes that read as zero.
    EXPECT_EQ(ByteReader(tiles.buffer.data(), tiles.buffer.size()).U32LEAt(offset), 0u);
    // Offsets are cumulative: the second record starts at 4 plus the first jpegLength, and the
    // last one ends exactly at the buffer's end.
    offset += 4 + size_t(r.jpegLength);
  }
  EXPECT_EQ(offset, tiles.buffer.size());
}

TEST_F(TileStreams, EveryTileIsBaselineJfifOfItsCrop) {
  std::vector<uint8_t> crop(256 * 256 * 3);
  for (const TileRecord& r : tiles.table) {
    const uint8_t* stream = tiles.buffer.data() + r.dataOffset + 4;
    ASSERT_GT(r.jpegLength, 4);
    EXPECT_EQ(stream[0], 0xFF);
    // The stream opens with the JPEG start-of-image marker.
    EXPECT_EQ(stream[1], 0xD8);
    // The frame header is SOF0, baseline sequential.
    bool sof0 = false;
    for (int32_t i = 2; i + 1 < r.jpegLength; ++i)
      if (stream[i] == 0xFF && stream[i + 1] == 0xC0) sof0 = true;
    EXPECT_TRUE(sof0);
    const DecodedTile d = Decode(stream, size_t(r.jpegLength));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.jfif);
    EXPECT_FALSE(d.progressive);
    EXPECT_EQ(d.components, 3);
    EXPECT_EQ(d.sampling[0][0], 2);
    EXPECT_EQ(d.sampling[0][1], 2);
    // The product of four positive factors is 1 only if each is 1, so chroma is not subsampled
    // while luma is 2 x 2.
    EXPECT_EQ(d.sampling[1][0] * d.sampling[1][1] * d.sampling[2][0] * d.sampling[2][1], 1);
    EXPECT_EQ(d.luminance, Quality90(StdLuminance));
    EXPECT_EQ(d.chrominance, Quality90(StdChrominance));
    CutTile(bitmap, r.imageX, r.imageY, crop.data());
    // The decoded tile is compared with CutTile's crop at the record's own offset, which also
    // checks that the offsets point at the right pixels.
    EXPECT_GT(Psnr(d.rgb, crop), 40.0) << r.imageX << "," << r.imageY;
  }
}

TEST(BuildTileData, ProgressClimbsToTheNextStep) {
  const image::WorkingBitmap bitmap = Bitmap(testing::PatternImage(300, 200));
  Progress progress;
  progress.progressPercent = 5;
  std::vector<int32_t> seen;
  progress.show = [&](int32_t percent, bool) { seen.push_back(percent); };
  BuildTileData(WorkedExample(), bitmap, 3, progress, 1);
  // Four reports, each 7 above the last, starting from the progress value of 5 passed in.
  EXPECT_EQ(seen, (std::vector<int32_t>{12, 19, 26, 33}));
}

TEST(BuildTileData, AnEmptyBitmapGivesBlackTiles) {
  Progress progress;
  progress.progressPercent = 5;
  const TileData tiles = BuildTileData(WorkedExample(), image::WorkingBitmap{}, 1, progress, 1);
  // No pixel to cover: the first tile only.
  ASSERT_EQ(tiles.table.size(), 1u);
  const DecodedTile d = Decode(tiles.buffer.data() + 4, size_t(tiles.table[0].jpegLength));
  ASSERT_TRUE(d.ok);
  // A bound of 2 rather than 0 allows for JPEG's rounding of pure black.
  EXPECT_LE(*std::max_element(d.rgb.begin(), d.rgb.end()), 2);
}

}  // namespace
}  // namespace karovel::rmp
