// RLA fixtures from a small encoder of our own: colour and gray, matte channels, active windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/image/decode_check.h"
#include "tests/support/family_writers.h"

namespace karovel::testing {
namespace {

// Writes v as a big-endian 16-bit value at offset at, overwriting the two bytes there.
void Put16(std::vector<uint8_t>& f, size_t at, int v) {
  f[at] = uint8_t(v >> 8);
  f[at + 1] = uint8_t(v);
}

class RlaVariant : public ::testing::TestWithParam<RlaSpec> {};

// EncodeRla fills expected with the bitmap the decoder must produce for the spec.
TEST_P(RlaVariant, DecodesEveryPixel) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeRla(GetParam(), &expected);
  Decoded decoded = DecodeAs(file, "render.rla");
  ASSERT_EQ(decoded.id, image::FamilyId::Rla) << decoded.why;
  EXPECT_TRUE(SamePixels(decoded.bitmap, expected));
}

// Each spec's name states what it varies: channel kinds, mattes, an active window, shared rows, or
// a width of 700 or 1.
INSTANTIATE_TEST_SUITE_P(Layouts, RlaVariant,
                         ::testing::Values(RlaSpec{"rgb"}, RlaSpec{"rgb_matte", 3, 1}, RlaSpec{"gray", 1},
                                           RlaSpec{"gray_matte", 1, 1}, RlaSpec{"active_window", 3, 1, 7, 5},
                                           RlaSpec{"shared_rows", 3, 0, 0, 0, true},
                                           RlaSpec{"wide", 3, 0, 0, 0, false, 700, 2},
                                           RlaSpec{"one_pixel", 3, 0, 0, 0, false, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rla, FoundByContentUnderAnyName) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeRla({"rgb", 3, 1}, &expected);
  // Other extensions and no extension must still resolve to RLA by content.
  for (const char* name : {"render.dat", "render", "render.RPF"}) {
    Decoded decoded = DecodeAs(file, name);
    EXPECT_EQ(decoded.id, image::FamilyId::Rla) << name;
    EXPECT_TRUE(SamePixels(decoded.bitmap, expected)) << name;
  }
}

TEST(Rla, RefusesImplausibleHeadersAndTablesNamingTheField) {
  RgbImage expected;
  const std::vector<uint8_t> good = EncodeRla({"rgb"}, &expected);
  // One 16-bit header field to overwrite, the value to write, and the word the refusal must name.
  struct Patch {
    const char* field;
    size_t at;
    int value;
  };
  // No signature: the content test refuses these, and the decoder names the field.
  for (const Patch& p :
       {Patch{"active window", 10, -3}, Patch{"colour channels", 20, 2}, Patch{"storage type", 18, 9},
        Patch{"matte channels", 22, 40}, Patch{"auxiliary channels", 24, 9},
        Patch{"colour channel bits", 658, 33}, Patch{"active window", 12, 300}}) {
    std::vector<uint8_t> file = good;
    Put16(file, p.at, p.value);
    // Each patched header must be rejected by IsRla, and the decoder's reason must name the field.
    ExpectRefusedNaming(file, "x.rla", p.field, image::IsRla);
  }
  std::vector<uint8_t> nested = good;
  // Offset 14 is set to 3000, which places the active window outside the full window.
  Put16(nested, 14, 3000);  // active window outside the full window: not claimed by content alone
  EXPECT_FALSE(image::IsRla(nested.data(), nested.size(), nested.size()));
  std::vector<uint8_t> outside = good;
  outside[740] = 0x7F;  // first scanline offset far past the end
  // No family claims the file, so the loader reports no id.
  EXPECT_EQ(DecodeAs(outside, "x.rla").id, std::nullopt);
  // These values are plausible, so IsRla still claims the file. The decoder then refuses it with a
  // reason naming the field.
  for (const Patch& p : {Patch{"colour channel bits", 658, 16}, Patch{"storage type", 18, 1}}) {
    std::vector<uint8_t> file = good;  // sound, but not read
    Put16(file, p.at, p.value);
    EXPECT_TRUE(image::IsRla(file.data(), file.size(), file.size())) << p.field;
    EXPECT_NE(DecodeAs(file, "x.rla").why.find(p.field), std::string::npos) << p.field;
  }
}

TEST(Rla, SurvivesTruncationAndCorruption) {
  RgbImage expected;
  // An RGB layout with matte and a grey layout with shared rows, each handed to BatterDecoder.
  BatterDecoder(image::DecodeRla, EncodeRla({"rgb", 3, 1}, &expected), 61);
  BatterDecoder(image::DecodeRla, EncodeRla({"shared", 1, 0, 0, 0, true}, &expected), 62);
}

}  // namespace
}  // namespace karovel::testing
