// PCX: small files written out byte by byte with the pixels the format gives them, for every plane
// layout and both palettes; files of ImageMagick's writer; our own encoder's files for the content
// test and for damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/image/decode_check.h"
#include "tests/support/family_writers.h"

namespace karovel::testing {
namespace {

struct PcxGolden {
  const char* name;
  uint8_t version, bits, planes;  // bits a plane
  int width, height, bytesPerLine;
  const char* body;    // the run-length data, hex
  bool vgaPalette;     // the 256 colours after a 0x0C marker: colour i is (255 - i, i, i ^ 0x55)
  const char* pixels;  // RGB, hex, rows top to bottom
};

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ') out.push_back(uint8_t(std::stoi(text.substr(i++, 2), nullptr, 16)));
  return out;
}

// The header's 16 colours are i0 i1 i2 (hex) for colour i.
std::vector<uint8_t> PcxFile(const PcxGolden& g) {
  std::vector<uint8_t> f(128, 0);
  f[0] = 0x0A, f[1] = g.version, f[2] = 1, f[3] = g.bits;
  f[8] = uint8_t(g.width - 1), f[10] = uint8_t(g.height - 1);
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) f[16 + 3 * i + c] = uint8_t(i << 4 | c);
  f[65] = g.planes, f[66] = uint8_t(g.bytesPerLine), f[68] = 1;
  const std::vector<uint8_t> body = Hex(g.body);
  f.insert(f.end(), body.begin(), body.end());
  if (g.vgaPalette) {
    f.push_back(0x0C);
    for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(255 - i), uint8_t(i), uint8_t(i ^ 0x55)});
  }
  return f;
}

RgbImage Pixels(const PcxGolden& g) { return RgbImage{g.width, g.height, Hex(g.pixels)}; }

RgbImage AsRgb(const image::WorkingBitmap& b) {
  const uint8_t* p = b.pixels.get();
  return RgbImage{b.width, b.height, std::vector<uint8_t>(p, p + b.RowBytes() * size_t(b.height))};
}

// Worked out from the format by hand. ImageMagick reads the same pixels from all but four of them: it
// shows a set bit of one-plane bilevel pictures black, keeps the header colours of version 3 files
// (which were written without any) and refuses 256-colour files without the closing palette.
const PcxGolden kGolden[] = {
    {"mono", 5, 1, 1, 10, 2, 2, "B3 80 40 40", false,
     "ffffff 000000 ffffff ffffff 000000 000000 ffffff ffffff ffffff 000000 "
     "000000 ffffff 000000 000000 000000 000000 000000 000000 000000 ffffff"},
    {"one_pixel", 5, 1, 1, 1, 1, 2, "80 00", false, "ffffff"},
    {"planes_2", 5, 1, 2, 5, 1, 2, "58 00 30 00", false, "000102 101112 202122 303132 101112"},
    {"ega_16", 5, 1, 4, 5, 1, 2, "58 00 30 00 50 00 38 00", false, "000102 505152 a0a1a2 f0f1f2 909192"},
    {"ega_16_default_palette", 3, 1, 4, 5, 1, 2, "58 00 30 00 50 00 38 00", false,
     "000000 aa00aa 55ff55 ffffff 5555ff"},
    {"packed_2", 5, 2, 1, 5, 1, 2, "C1 C6 C1 C0", false, "303132 000102 101112 202122 303132"},
    {"packed_4", 5, 4, 1, 5, 2, 4, "12 3E C1 F0 00 C2 77 70 00", false,
     "101112 202122 303132 e0e1e2 f0f1f2 707172 707172 707172 707172 707172"},
    {"vga_256", 5, 8, 1, 5, 2, 6, "00 C3 07 C1 C8 00 C1 FF 01 02 03 04 00", true,
     "ff0055 f80752 f80752 f80752 37c89d 00ffaa fe0154 fd0257 fc0356 fb0451"},
    {"gray_without_palette", 5, 8, 1, 5, 2, 6, "00 C3 07 C1 C8 00 C1 FF 01 02 03 04 00", false,
     "000000 070707 070707 070707 c8c8c8 ffffff 010101 020202 030303 040404"},
    {"rgb_24", 5, 8, 3, 3, 2, 4,
     "11 44 77 00 22 55 88 00 33 66 99 00 AA 00 C1 FF 00 BB 00 C1 FF 00 C1 CC 00 C1 FF 00", false,
     "112233 445566 778899 aabbcc 000000 ffffff"},
    {"rgba_32", 5, 8, 4, 3, 1, 4, "11 44 77 00 22 55 88 00 33 66 99 00 C4 80", false, "112233 445566 778899"},
    {"run_into_next_line", 5, 8, 1, 3, 2, 4, "01 C5 02 03 04", true,
     "fe0154 fd0257 fd0257 fd0257 fd0257 fc0356"},
    {"runs_across_planes", 5, 8, 3, 3, 2, 4, "C6 10 C6 20 CC 30", false,
     "101020 101020 102020 303030 303030 303030"},
    {"empty_run", 5, 8, 1, 3, 1, 4, "C0 99 0A 0B 0C 00", true, "f50a5f f40b5e f30c59"},
};

class PcxLayout : public ::testing::TestWithParam<PcxGolden> {};

TEST_P(PcxLayout, DecodesEveryPixel) {
  Decoded decoded = DecodeAs(PcxFile(GetParam()), "picture.pcx");
  ASSERT_EQ(decoded.id, image::FamilyId::Pcx) << decoded.why;
  EXPECT_TRUE(SamePixels(decoded.bitmap, Pixels(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Files, PcxLayout, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program's writer: ImageMagick (installed by scripts/install.sh) writes a wide picture as 24-bit
// and as 256-colour PCX at run time; we must read what it reads back from its own files.
TEST(Pcx, FilesWrittenByImageMagick) {
  TempDir dir;
  WriteFile(dir.File("in.ppm"), EncodePnm(PatternImage(300, 7), 6, 255));
  for (const char* type : {"TrueColor", "Palette"}) {
    const std::string pcx = dir.File(std::string(type) + ".pcx"), back = dir.File(std::string(type) + ".ppm");
    const std::string command = "convert '" + dir.File("in.ppm") + "' -type " + type + " 'PCX:" + pcx +
                                "' >/dev/null 2>&1 && convert 'PCX:" + pcx + "' -depth 8 '" + back +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(back))
      GTEST_SKIP() << "ImageMagick's convert cannot write PCX here";
    const Decoded ours = Decoded::Of(pcx), theirs = Decoded::Of(back);
    ASSERT_EQ(ours.id, image::FamilyId::Pcx) << type << ": " << ours.why;
    ASSERT_EQ(theirs.id, image::FamilyId::Pnm) << type;
    EXPECT_TRUE(SamePixels(ours.bitmap, AsRgb(theirs.bitmap))) << type;
  }
}

TEST(Pcx, FoundByContentUnderAnyName) {
  const PcxGolden& vga = *std::find_if(std::begin(kGolden), std::end(kGolden),
                                       [](const PcxGolden& g) { return std::string(g.name) == "vga_256"; });
  for (const char* name : {"scan.dat", "scan", "scan.SCR", "scan.pcc"}) {
    Decoded decoded = DecodeAs(PcxFile(vga), name);
    EXPECT_EQ(decoded.id, image::FamilyId::Pcx) << name;
    EXPECT_TRUE(SamePixels(decoded.bitmap, Pixels(vga))) << name;
  }
}

TEST(Pcx, RefusesImplausibleHeadersNamingTheField) {
  const std::vector<uint8_t> good = EncodePcx({"rgb", 8, 3});
  struct Patch {
    const char* field;  // as the loader's reason names it
    size_t at;
    uint8_t value;
  };
  for (const Patch& patch : {Patch{"version", 1, 1}, Patch{"encoding", 2, 0}, Patch{"bits per pixel", 3, 3},
                             Patch{"planes", 65, 2}, Patch{"bytes per line", 66, 2}, Patch{"Xmin", 4, 200},
                             Patch{"signature", 0, 0x0B}}) {
    std::vector<uint8_t> file = good;
    file[patch.at] = patch.value;
    ExpectRefusedNaming(file, "picture.pcx", patch.field, image::IsPcx);
  }
  std::vector<uint8_t> huge = good;
  huge[8] = 0xFE, huge[9] = huge[10] = huge[11] = 0xFF,
  huge[66] = huge[67] = 0xFF;  // far more than the data holds
  EXPECT_EQ(DecodeAs(huge, "huge.pcx").id, std::nullopt);
}

TEST(Pcx, SurvivesTruncationAndCorruption) {
  BatterDecoder(image::DecodePcx, EncodePcx({"vga", 8, 1, 5, true, true}), 41);
  BatterDecoder(image::DecodePcx, EncodePcx({"ega", 1, 4}), 42);
  BatterDecoder(image::DecodePcx, EncodePcx({"packed", 2, 1}), 43);
}

}  // namespace
}  // namespace karovel::testing
