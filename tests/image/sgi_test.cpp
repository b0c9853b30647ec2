// SGI fixtures from a small encoder of our own: 1 to 4 channels, 8 and 16 bits, verbatim and RLE.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/image/decode_check.h"
#include "tests/support/family_writers.h"

namespace karovel::testing {
namespace {

// Writes the low 16 bits of v big-endian at f[at] and f[at + 1]. For example, 60000 (0xEA60)
// becomes 0xEA then 0x60. operator[] does no bounds check, so at + 1 must be below f.size().
void Put16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  f[at] = uint8_t(v >> 8);
  f[at + 1] = uint8_t(v);
}
// Writes v most significant byte first: i = 0 shifts by 24 and i = 3 by 0, so 0x00000200 becomes
// 00 00 02 00. The same precondition applies: at + 3 must be inside f.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (24 - 8 * i));
}

class SgiVariant : public ::testing::TestWithParam<SgiSpec> {};

// EncodeSgi fills expected alongside the file. ASSERT_EQ stops the test before the pixel
// comparison when the family is wrong, and prints decoded.why as the reason.
TEST_P(SgiVariant, DecodesEveryPixel) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeSgi(GetParam(), &expected);
  Decoded decoded = DecodeAs(file, "picture.sgi");
  ASSERT_EQ(decoded.id, image::FamilyId::Sgi) << decoded.why;
  EXPECT_TRUE(SamePixels(decoded.bitmap, expected));
}

// In this list, the third value is 2 exactly in the names ending _16, and the fourth is true
// exactly in the names starting rle_. The lambda turns each name into a test name, so names must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, SgiVariant,
                         ::testing::Values(SgiSpec{"gray", 1}, SgiSpec{"gray_alpha", 2}, SgiSpec{"rgb", 3},
                                           SgiSpec{"rgba", 4}, SgiSpec{"gray_16", 1, 2},
                                           SgiSpec{"rgb_16", 3, 2}, SgiSpec{"rle_gray", 1, 1, true},
                                           SgiSpec{"rle_gray_alpha", 2, 1, true},
                                           SgiSpec{"rle_rgb", 3, 1, true}, SgiSpec{"rle_rgba", 4, 1, true},
                                           SgiSpec{"rle_rgb_16", 3, 2, true},
                                           SgiSpec{"rle_shared_rows", 3, 1, true, true, 23, 10},
                                           SgiSpec{"rle_wide", 3, 1, true, false, 400, 3},
                                           SgiSpec{"two_dimensions", 1, 1, false, false, 23, 9, 2},
                                           SgiSpec{"one_row", 1, 1, true, false, 23, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// One RLE file is tried under four names, some with other extensions and one with none. Each must
// still come back as SGI with the same pixels.
TEST(Sgi, FoundByContentUnderAnyName) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeSgi({"rgb", 3, 1, true}, &expected);
  for (const char* name : {"relief.dat", "relief", "relief.BW", "relief.rgba"}) {
    Decoded decoded = DecodeAs(file, name);
    EXPECT_EQ(decoded.id, image::FamilyId::Sgi) << name;
    EXPECT_TRUE(SamePixels(decoded.bitmap, expected)) << name;
  }
}

TEST(Sgi, RefusesWhatTheDataCannotBack) {
  RgbImage expected;
  std::vector<uint8_t> verbatim = EncodeSgi({"rgb", 3}, &expected);
  // Dropping a single byte leaves the verbatim data one byte short of the picture.
  verbatim.pop_back();
  EXPECT_EQ(DecodeAs(verbatim, "short.sgi").id, std::nullopt);
  std::vector<uint8_t> rle = EncodeSgi({"rle", 3, 1, true}, &expected);
  // Offset 8 is the height field, as the patch table below also names it.
  Put16(rle, 8, 60000);  // row tables far longer than the file
  EXPECT_EQ(DecodeAs(rle, "tall.sgi").id, std::nullopt);
  // The file is re-encoded so that only one patch is in force per check.
  rle = EncodeSgi({"rle", 3, 1, true}, &expected);
  Put32(rle, 512 + 4, uint32_t(rle.size()));  // a record starting at the end
  EXPECT_EQ(DecodeAs(rle, "outside.sgi").id, std::nullopt);
}

TEST(Sgi, RefusesOddHeadersNamingTheField) {
  RgbImage expected;
  const std::vector<uint8_t> good = EncodeSgi({"rgb", 3}, &expected);
  struct Patch {
    const char* field;
    size_t at;
    int bytes;
    uint32_t value;
  };
  // Each patch changes one field: bytes picks the writer, so 1, 2 and 4 are the only widths that
  // take effect. The field string must appear in the refusal, which ExpectRefusedNaming checks
  // along with image::IsSgi.
  for (const Patch& p :
       {Patch{"storage", 2, 1, 7}, Patch{"bytes per channel", 3, 1, 7}, Patch{"dimension", 4, 2, 4},
        Patch{"width", 6, 2, 0}, Patch{"height", 8, 2, 0}, Patch{"channels", 10, 2, 5},
        Patch{"colour map", 104, 4, 1}, Patch{"signature", 0, 2, 475}}) {
    // good is const, so each patch starts from a fresh copy and earlier patches never pile up.
    std::vector<uint8_t> odd = good;
    if (p.bytes == 1) odd[p.at] = uint8_t(p.value);
    if (p.bytes == 2) Put16(odd, p.at, p.value);
    if (p.bytes == 4) Put32(odd, p.at, p.value);
    ExpectRefusedNaming(odd, "odd.sgi", p.field, image::IsSgi);
  }
}

TEST(Sgi, SurvivesTruncationAndCorruption) {
  RgbImage expected;
  // The three files are RLE with four channels, RLE with 16-bit samples, and verbatim. Each call
  // gets a different trailing number.
  BatterDecoder(image::DecodeSgi, EncodeSgi({"rle", 4, 1, true}, &expected), 51);
  BatterDecoder(image::DecodeSgi, EncodeSgi({"rle16", 3, 2, true, true, 23, 10}, &expected), 52);
  BatterDecoder(image::DecodeSgi, EncodeSgi({"plain", 3}, &expected), 53);
}

}  // namespace
}  // namespace karovel::testing
