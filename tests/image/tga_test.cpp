// TGA fixtures from a small encoder of our own: every pixel kind, both compressions, every origin.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/image/decode_check.h"
#include "tests/support/family_writers.h"

namespace karovel::testing {
namespace {

class TgaVariant : public ::testing::TestWithParam<TgaSpec> {};

// The same check as the SGI variants: the family must be TGA before the pixels are compared, with
// decoded.why shown on failure.
TEST_P(TgaVariant, DecodesEveryPixel) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeTga(GetParam(), &expected);
  Decoded decoded = DecodeAs(file, "picture.tga");
  ASSERT_EQ(decoded.id, image::FamilyId::Tga) << decoded.why;
  EXPECT_TRUE(SamePixels(decoded.bitmap, expected));
}

// The second value is the TGA image type: 1, 2 and 3 are colour-mapped, true-colour and grey, and
// 9, 10 and 11 are their RLE forms. The fifth value is the image descriptor byte, where 0x20 puts
// row 0 at the top, 0x10 stores pixels right to left, 0x30 does both, and 0x28 is top-down with 8
// alpha bits.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TgaVariant,
    ::testing::Values(TgaSpec{"true_24", 2, 24}, TgaSpec{"true_32", 2, 32}, TgaSpec{"true_16", 2, 16},
                      TgaSpec{"true_15", 2, 15}, TgaSpec{"gray_8", 3, 8}, TgaSpec{"gray_16", 3, 16},
                      TgaSpec{"mapped_24", 1, 8, 24}, TgaSpec{"mapped_32", 1, 8, 32},
                      TgaSpec{"mapped_16", 1, 8, 16}, TgaSpec{"mapped_15_offset", 1, 8, 15, 0, false, 30},
                      TgaSpec{"top_down", 2, 24, 0, 0x20}, TgaSpec{"right_to_left", 2, 24, 0, 0x10},
                      TgaSpec{"top_right", 3, 8, 0, 0x30}, TgaSpec{"rle_24", 10, 24},
                      TgaSpec{"rle_32_top_down", 10, 32, 0, 0x28}, TgaSpec{"rle_16", 10, 16},
                      TgaSpec{"rle_gray", 11, 8}, TgaSpec{"rle_mapped", 9, 8, 24},
                      TgaSpec{"rle_across_rows", 10, 24, 0, 0, true},
                      TgaSpec{"rle_mapped_across_rows", 9, 8, 32, 0x20, true},
                      TgaSpec{"one_pixel", 2, 24, 0, 0, false, 0, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The same RLE file under four other names must be found and decoded by content alone.
TEST(Tga, FoundByContentUnderAnyName) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeTga({"rle", 10, 24}, &expected);
  for (const char* name : {"map.dat", "map", "map.png", "map.VDA"}) {
    Decoded decoded = DecodeAs(file, name);
    EXPECT_EQ(decoded.id, image::FamilyId::Tga) << name;
    EXPECT_TRUE(SamePixels(decoded.bitmap, expected)) << name;
  }
}

// The callers build each std::string with an explicit length, because a plain literal would stop
// at its first '\0'. The length keeps the embedded zero bytes.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Files of other families, and text, are not taken for TGA even though TGA is tested first.
TEST(Tga, DoesNotClaimOtherFiles) {
  RgbImage picture = PatternImage(33, 17);
  // Each fabricated header is padded with zeros or text, so IsTga sees files hundreds or thousands
  // of bytes long rather than bare headers.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> others = {
      {"png", EncodePng(picture)},
      {"jpeg", EncodeJpeg(picture)},
      {"bmp", EncodeBmp24(picture)},
      {"gif", Bytes(std::string("GIF89a\x21\0\x11\0\x80\0\0", 13) + std::string(40, '\0'))},
      {"tiff le", Bytes(std::string("II*\0\x08\0\0\0", 8) + std::string(200, '\0'))},
      {"tiff be", Bytes(std::string("MM\0*\0\0\0\x08", 8) + std::string(200, '\0'))},
      {"pcx", Bytes(std::string("\x0A\x05\x01\x08\0\0\0\0\x20\0\x10\0", 12) + std::string(2000, '\0'))},
      {"sgi", Bytes(std::string("\x01\xDA\x01\x01\0\x03\0\x20\0\x10\0\x03", 12) + std::string(2000, '\0'))},
      {"psd", Bytes(std::string("8BPS\0\x01", 6) + std::string(2000, '\0'))},
      {"text", Bytes(std::string("Map of the valley, drawn 1921\r\n") + std::string(3000, 'x'))},
      {"pgm", Bytes("P5\n33 17\n255\n" + std::string(33 * 17, '\x40'))},
      {"zeros", std::vector<uint8_t>(4096, 0)},
  };
  // Both length arguments are the full buffer size.
  for (const auto& [name, bytes] : others)
    EXPECT_FALSE(image::IsTga(bytes.data(), bytes.size(), bytes.size())) << name;
}

TEST(Tga, RefusesHeadersItsDataCannotBack) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeTga({"true_24", 2, 24}, &expected);
  file.resize(file.size() - 200);  // a truncated picture is not a TGA by content
  EXPECT_FALSE(image::IsTga(file.data(), file.size(), file.size()));
  // DecodeAs on the truncated file also yields no family at all, not merely a failed TGA.
  EXPECT_EQ(DecodeAs(file, "short.tga").id, std::nullopt);
  std::vector<uint8_t> huge = EncodeTga({"rle", 10, 24}, &expected);
  // Offsets 12 to 15 hold width and height as little-endian 16-bit values, so four 0xFF bytes make
  // both 65535.
  huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;  // 65535 x 65535 from a few hundred bytes
  EXPECT_EQ(DecodeAs(huge, "huge.tga").id, std::nullopt);
}

// The format has no signature: every header field is checked, and the loader's reason names the one
// at fault (the file is then a TGA by its name only).
TEST(Tga, NamesTheFieldAtFault) {
  RgbImage expected;
  const std::vector<uint8_t> trueColour = EncodeTga({"true_24", 2, 24}, &expected);
  const std::vector<uint8_t> mapped = EncodeTga({"mapped", 1, 8, 24}, &expected);
  struct Patch {
    const char* field;
    const std::vector<uint8_t>* file;
    size_t at;
    uint8_t value;
  };
  // Each patch sets one byte of a copy. The same expected field, "colour map length", comes from
  // two different patches: offset 5 of the true-colour file and offset 1 of the mapped file.
  for (const Patch& p :
       {Patch{"image type", &trueColour, 2, 4}, Patch{"width", &trueColour, 12, 0},
        Patch{"height", &trueColour, 14, 0}, Patch{"image descriptor", &trueColour, 17, 0x40},
        Patch{"colour map type", &trueColour, 1, 2}, Patch{"colour map length", &trueColour, 5, 1},
        Patch{"colour map entry size", &mapped, 7, 12}, Patch{"colour map length", &mapped, 1, 0},
        Patch{"pixel depth", &trueColour, 16, 12}, Patch{"pixel depth", &mapped, 16, 16}}) {
    std::vector<uint8_t> file = *p.file;
    file[p.at] = p.value;
    // Width and height are 16-bit, so their high byte is also zeroed to make the field exactly 0
    // rather than a multiple of 256.
    if (p.at == 12 || p.at == 14) file[p.at + 1] = 0;
    ExpectRefusedNaming(file, "picture.tga", p.field, image::IsTga);
  }
  // Cutting 200 bytes keeps a readable header, and the reason must then contain "data shorter".
  std::vector<uint8_t> shortFile(trueColour.begin(), trueColour.end() - 200);
  EXPECT_NE(DecodeAs(shortFile, "short.tga").why.find("data shorter"), std::string::npos);
}

TEST(Tga, SurvivesTruncationAndCorruption) {
  RgbImage expected;
  // The files are RLE with runs crossing rows, RLE colour-mapped with 16-bit entries, and
  // uncompressed 16-bit.
  BatterDecoder(image::DecodeTga, EncodeTga({"rle", 10, 24, 0, 0, true}, &expected), 31);
  BatterDecoder(image::DecodeTga, EncodeTga({"mapped", 9, 8, 16}, &expected), 32);
  BatterDecoder(image::DecodeTga, EncodeTga({"plain", 2, 16}, &expected), 33);
}

}  // namespace
}  // namespace karovel::testing
