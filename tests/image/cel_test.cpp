// Autodesk Animator fixtures from our encoder: 6-bit and 8-bit palettes, several sizes.
#include <gtest/gtest.h>

#include <string>

#include "tests/image/decode_check.h"
#include "tests/support/legacy_writers.h"

namespace karovel::testing {
namespace {

// One parameter row: name becomes the test's suffix, eightBitLevels is passed to EncodeCel to
// choose between the two palette kinds the file heading names, and width and height size the
// fixture.
struct CelSpec {
  const char* name;
  bool eightBitLevels;
  int width;
  int height;
};

class CelVariant : public ::testing::TestWithParam<CelSpec> {};

TEST_P(CelVariant, DecodesEveryPixel) {
  const CelSpec& spec = GetParam();
  RgbImage expected;
  // EncodeCel fills expected with the picture it encoded, so the test needs no second description
  // of the pixels.
  std::vector<uint8_t> file = EncodeCel(spec.width, spec.height, spec.eightBitLevels, &expected);
  Decoded decoded = DecodeAs(file, "sprite.cel");
  // ASSERT rather than EXPECT: when another family or none took the file, the loader's reason is
  // printed and the pixel comparison is skipped.
  ASSERT_EQ(decoded.id, image::FamilyId::Cel) << decoded.why;
  EXPECT_TRUE(SamePixels(decoded.bitmap, expected));
}

// The name lambda makes each spec's name the test suffix, so names must stay letters, digits and
// underscores; the odd 37 x 11 size, a full 320 x 200 screen and a single pixel cover both row
// parities and the smallest picture.
INSTANTIATE_TEST_SUITE_P(Palettes, CelVariant,
                         ::testing::Values(CelSpec{"six_bit", false, 37, 11},
                                           CelSpec{"eight_bit", true, 37, 11},
                                           CelSpec{"screen", false, 320, 200},
                                           CelSpec{"one_pixel", false, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cel, SixBitLevelsSpanTheFullRange) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeCel(3, 1, false, &expected);
  // Indices 0, 7, 14; give them the levels 0, 63 and 32 in every channel.
  for (int c = 0; c < 3; ++c) file[32 + 0 * 3 + c] = 0, file[32 + 7 * 3 + c] = 63, file[32 + 14 * 3 + c] = 32;
  Decoded decoded = DecodeAs(file, "levels.cel");
  ASSERT_FALSE(decoded.bitmap.Empty());
  const uint8_t* row = decoded.bitmap.Row(0);
  // Level 32 must come out as 130, which rounding 32 x 255 / 63 = 129.5 gives and a plain multiply
  // by four (128) would not; 63 must reach 255, not 252.
  EXPECT_EQ(std::vector<uint8_t>(row, row + 9),
            (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 130, 130, 130}));
}

TEST(Cel, FoundByContentUnderAnyName) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeCel(40, 9, false, &expected);
  // No name carries a Cel extension and one has none at all, so only the content test can pick the
  // family.
  for (const char* name : {"title.pic", "title.PIC", "title.dat", "title"}) {
    Decoded decoded = DecodeAs(file, name);
    EXPECT_EQ(decoded.id, image::FamilyId::Cel) << name;
    EXPECT_TRUE(SamePixels(decoded.bitmap, expected)) << name;
  }
}

// Copies the characters of text as bytes, without a terminating zero.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(Cel, DoesNotClaimOtherFiles) {
  RgbImage picture = PatternImage(33, 17);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> others = {
      {"png", EncodePng(picture)},
      {"bmp", EncodeBmp24(picture)},
      {"cut", EncodeCut(2, 1, {1, 2})},
      {"pgm", Bytes("P5\n33 17\n255\n" + std::string(33 * 17, '\x40'))},
      {"text", Bytes(std::string(2000, 'x'))},
      {"zeros", std::vector<uint8_t>(4096, 0)},
  };
  // Each of these must be refused by the content test alone, including a long run of text and a
  // zero-filled buffer.
  for (const auto& [name, bytes] : others)
    EXPECT_FALSE(image::IsCel(bytes.data(), bytes.size(), bytes.size())) << name;
}

TEST(Cel, RefusesWhatItCannotRead) {
  RgbImage expected;
  const std::vector<uint8_t> good = EncodeCel(20, 10, false, &expected);
  struct Patch {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // Each patch writes one header byte: depth at 10, compression at 11, the first byte of width at
  // 2 and of height at 4; the loader's refusal reason must contain the patch's name.
  for (const Patch& p :
       {Patch{"depth", 10, 4}, Patch{"compression", 11, 1}, Patch{"width", 2, 0}, Patch{"height", 4, 0}}) {
    std::vector<uint8_t> file = good;
    file[p.at] = p.value;
    ExpectRefusedNaming(file, "bad.cel", p.what, image::IsCel);
  }
  std::vector<uint8_t> shortFile = good;
  // Dropping the last byte leaves the pixel data one byte short, which the content test refuses
  // and the loader explains.
  shortFile.pop_back();
  EXPECT_FALSE(image::IsCel(shortFile.data(), shortFile.size(), shortFile.size()));
  EXPECT_NE(DecodeAs(shortFile, "short.cel").why.find("pixel data too short"), std::string::npos);
  std::vector<uint8_t> huge = good;
  huge[2] = huge[3] = huge[4] = huge[5] = 0xFF;  // 65535 x 65535 from a thousand bytes
  EXPECT_EQ(DecodeAs(huge, "huge.cel").id, std::nullopt);
}

TEST(Cel, SurvivesTruncationAndCorruption) {
  RgbImage expected;
  // Seed 71 fixes which random corruptions BatterDecoder applies, so a failure repeats from run to
  // run.
  BatterDecoder(image::DecodeCel, EncodeCel(21, 6, false, &expected), 71);
}

}  // namespace
}  // namespace karovel::testing
