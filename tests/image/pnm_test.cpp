/*
 * Tests the PNM decoder. A pattern image is encoded in the plain and raw kinds at several maxvals,
 * decoded with DecodePnm, and every channel is checked against the value that quantising to maxval
 * and scaling back gives. Further tests check the one-bit kinds, where 1 is black, and that each
 * bad header or short body throws a DecodeError whose message names the cause. They also check
 * that PNM is recognised by content whatever the file name, and that damaged encodings fail
 * without crashing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/decoders.h"
#include "image/image_loader.h"
#include "tests/image/decode_check.h"
#include "tests/support/family_writers.h"
#include "tests/support/image_writers.h"
#include "tests/support/temp_dir.h"

namespace karovel::image {
namespace {

using karovel::testing::EncodePnm;

using karovel::testing::RgbImage;

// Copies the characters as raw bytes, without a terminator, so a header can be written as a string
// literal.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Models the round trip of one 8-bit value: round it to the file's scale, then round it back to 8
// bits. Example: v=100 at maxval 15 gives s=(1500+127)/255=6, then (1530+7)/15=102.
uint8_t Expected(uint8_t v, uint32_t maxval) {
  uint32_t s = (uint32_t(v) * maxval + 127) / 255;
  // Adding maxval/2 before dividing rounds half up, matching the rounding used on the way in.
  return uint8_t((uint64_t(s) * 255 + maxval / 2) / maxval);
}

// Any DecodeError thrown here propagates and fails the calling test, so this is only for input
// that must decode.
WorkingBitmap Decode(const std::vector<uint8_t>& bytes) {
  WorkingBitmap out;
  DecodePnm(DecodeInput{bytes.data(), bytes.size(), "x.pnm"}, out, {});
  return out;
}

struct SampleCase {
  int kind;
  uint32_t maxval;
};

class PnmSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(PnmSamples, DecodesEveryPixel) {
  const SampleCase c = GetParam();
  RgbImage image = karovel::testing::PatternImage(13, 9, 3);
  WorkingBitmap out = Decode(EncodePnm(image, c.kind, c.maxval));
  ASSERT_EQ(out.width, 13);
  ASSERT_EQ(out.height, 9);
  // Grey kinds 2 and 5 store only channel 0 of the source. The decoder repeats that grey in all
  // three output channels, so every channel is compared with the source's first one.
  const bool colour = c.kind == 3 || c.kind == 6;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(out.Row(y)[x * 3 + k], Expected(image.At(x, y)[colour ? k : 0], c.maxval))
            << "x " << x << " y " << y << " channel " << k;
}

// Covers plain (2, 3) and raw (5, 6) kinds, a maxval below 255 (15) and maxvals above it (256,
// 1000, 65535), where raw samples take two bytes each.
INSTANTIATE_TEST_SUITE_P(Kinds, PnmSamples,
                         ::testing::Values(SampleCase{2, 255}, SampleCase{3, 255}, SampleCase{5, 255},
                                           SampleCase{6, 255}, SampleCase{5, 15}, SampleCase{6, 1000},
                                           SampleCase{5, 65535}, SampleCase{3, 65535}, SampleCase{6, 256}));

TEST(Pnm, BitmapsMakeOneBlack) {
  // P1 digits may run together; P4 rows are padded to whole bytes.
  WorkingBitmap text = Decode(Bytes("P1 # c\n3 2\n101\n0 1 0"));
  // 0xA0 is bits 101 plus five padding bits and 0x40 is bits 010 plus padding, giving the same two
  // rows as the text form.
  WorkingBitmap packed = Decode({'P', '4', '\n', '3', ' ', '2', '\n', 0xA0, 0x40});
  for (const WorkingBitmap* out : {&text, &packed}) {
    ASSERT_EQ(out->width, 3);
    ASSERT_EQ(out->height, 2);
    // A 1 bit is black (0) and a 0 bit is white (255), repeated in all three channels.
    const uint8_t want[2][3] = {{0, 255, 0}, {255, 0, 255}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out->Row(y)[x * 3 + k], want[y][x]);
  }
}

// Each case pairs a damaged file with a word that the thrown message must contain.
TEST(Pnm, RefusesBadHeadersAndShortDataNamingTheCause) {
  const std::pair<const char*, const char*> cases[] = {
      {"P5\n0 3\n255\n", "width"},
      {"P5\n99999999999 1\n255\n", "width"},
      {"P5\n2\n", "height"},
      {"P5\n2 2\n0\n1234", "maxval"},
      {"P5\n2 2\n65536\n12345678", "maxval"},
      {"P5\n2 2\n255x1234", "whitespace"},
      {"P6\n2 2\n255\nabcdefghijk", "shorter"},
      {"P5\n2 2\n255", "whitespace"},
      {"P2\n3 3\n255\n1 2 3", "shorter"},
      {"P2\n2 2\n255\n1 2 3", "sample"},
      {"P2\n2 2\n255\n1 2 3 x", "sample"},
      {"P1\n2 1\n1 2", "bit"},
  };
  for (const auto& [bad, cause] : cases) {
    WorkingBitmap out;
    std::vector<uint8_t> b = Bytes(bad);
    try {
      DecodePnm(DecodeInput{b.data(), b.size(), "x.pgm"}, out, {});
      // Reached only if DecodePnm returned without throwing.
      ADD_FAILURE() << bad << ": decoded";
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(cause), std::string::npos) << bad << ": " << e.what();
    }
  }
}

TEST(Pnm, FoundByContentWhateverTheName) {
  karovel::testing::TempDir dir;
  RgbImage image = karovel::testing::PatternImage(4, 3);
  karovel::testing::WriteFile(dir.File("map.dat"), EncodePnm(image, 6, 255));
  WorkingBitmap out;
  // The name carries no PNM extension, so the family must be chosen from the leading magic.
  const ImageFamily* family = DecodeImageFile(dir.File("map.dat"), out);
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->id, FamilyId::Pnm);
  EXPECT_EQ(out.width, 4);
  // A magic number outside the known kinds, and a known magic not followed by whitespace, are both
  // refused.
  EXPECT_FALSE(IsPnm(reinterpret_cast<const uint8_t*>("P7\n"), 3, 3));
  EXPECT_FALSE(IsPnm(reinterpret_cast<const uint8_t*>("P6x"), 3, 3));
}

TEST(Pnm, DamagedFilesFailCleanly) {
  RgbImage image = karovel::testing::PatternImage(12, 7);
  // One plain colour kind, one raw kind with two-byte samples and one text bitmap, each handed to
  // BatterDecoder.
  for (auto [kind, maxval] : {std::pair{3, 255u}, std::pair{6, 65535u}, std::pair{1, 1u}}) {
    std::vector<uint8_t> bytes =
        kind == 1 ? Bytes("P1\n4 3\n1010\n0101\n1111\n") : EncodePnm(image, kind, maxval);
    karovel::testing::BatterDecoder(DecodePnm, bytes, 7);
  }
}

}  // namespace
}  // namespace karovel::image
