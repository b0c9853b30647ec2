// Photo-CD fixtures from our encoder (the Base image in each of the four orientations) and from
// ImageMagick's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/image/decode_check.h"
#include "tests/support/family_writers.h"
#include "tests/support/legacy_writers.h"

namespace karovel::testing {
namespace {

// The stored picture as it must look after the recorded quarter turns (1 left, 2 half, 3 right).
RgbImage Turned(const RgbImage& stored, int turns) {
  // An odd number of quarter turns swaps the width and height. The pixel buffer keeps its size
  // either way.
  const bool upright = turns % 2 == 1;
  RgbImage out{upright ? stored.height : stored.width, upright ? stored.width : stored.height,
               std::vector<uint8_t>(stored.pixels.size())};
  for (int y = 0; y < stored.height; ++y)
    for (int x = 0; x < stored.width; ++x) {
      int ox = x, oy = y;
      // One turn sends stored (x, y) to (y, width-1-x). In a 4-wide picture, the top-left pixel
      // (0, 0) lands at (0, 3), the bottom-left of the turned picture.
      if (turns == 1) ox = y, oy = stored.width - 1 - x;
      // A half turn mirrors both axes, keeping the dimensions.
      if (turns == 2) ox = stored.width - 1 - x, oy = stored.height - 1 - y;
      // Three turns send (x, y) to (height-1-y, x).
      if (turns == 3) ox = stored.height - 1 - y, oy = x;
      std::memcpy(out.At(ox, oy), stored.At(x, y), 3);
    }
  return out;
}

class PcdOrientation : public ::testing::TestWithParam<int> {};

TEST_P(PcdOrientation, DecodesTheBaseImageUpright) {
  const RgbImage stored = PcdPicture(GetParam() + 1);
  std::vector<uint8_t> file = EncodePcd(stored, GetParam());
  Decoded decoded = DecodeAs(file, "holiday.pcd");
  ASSERT_EQ(decoded.id, image::FamilyId::Pcd) << decoded.why;
  // Within the rounding of the 8-bit luma and colour difference codes.
  EXPECT_TRUE(SamePixels(decoded.bitmap, Turned(stored, GetParam()), 2));
}

INSTANTIATE_TEST_SUITE_P(Turns, PcdOrientation, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "turns_" + std::to_string(info.param); });

TEST(Pcd, PhotoYccLevels) {
  RgbImage stored = PcdPicture();
  std::vector<uint8_t> file = EncodePcd(stored, 0);
  // First luma pair of the first two pixels and their one chroma sample.
  const size_t base = 0x30000;
  struct Case {
    uint8_t y, c1, c2;
    uint8_t rgb[3];
  };
  // The whole luma range is gray 0..255; colour differences beyond it clip.
  for (const Case& c : {Case{0, 156, 137, {0, 0, 0}}, Case{255, 156, 137, {255, 255, 255}},
                        Case{188, 156, 137, {188, 188, 188}}, Case{255, 255, 255, {255, 143, 255}},
                        Case{100, 200, 100, {50, 111, 172}}, Case{10, 0, 0, {0, 153, 0}}}) {
    // The file is patched in place for each case. Each case rewrites all three bytes, so nothing
    // carries over from the case before.
    file[base] = file[base + 1] = c.y;
    file[base + 1536] = c.c1;
    file[base + 1536 + 384] = c.c2;
    Decoded decoded = DecodeAs(file, "levels.pcd");
    ASSERT_FALSE(decoded.bitmap.Empty());
    // Only the first pixel of row 0 is compared. The three cases with chroma 156 and 137 come out
    // gray at their luma, so those codes are the neutral point, while {255, 255, 255} clips red
    // and blue.
    EXPECT_EQ(std::vector<uint8_t>(decoded.bitmap.Row(0), decoded.bitmap.Row(0) + 3),
              std::vector<uint8_t>(c.rgb, c.rgb + 3))
        << int(c.y) << " " << int(c.c1) << " " << int(c.c2);
  }
}

// Mean square error over the width×height×3 bytes of `source`, read from the decoded rows, and
// returned as 10·log10(255² / MSE). The 18 dB floor below allows an MSE of about 1030, roughly 32
// levels RMS.
double Psnr(const image::WorkingBitmap& decoded, const RgbImage& source) {
  double squares = 0;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width * 3; ++x) {
      const double d = double(decoded.Row(y)[x]) - source.pixels[(size_t(y) * source.width) * 3 + size_t(x)];
      squares += d * d;
    }
  return 10 * std::log10(255.0 * 255.0 / (squares / (double(source.width) * source.height * 3)));
}

// Another program's writer: ImageMagick (installed by scripts/install.sh) makes the pack at run time.
TEST(Pcd, APackWrittenByImageMagickLooksLikeItsSource) {
  TempDir dir;
  const RgbImage picture = PcdPicture(7);
  WriteFile(dir.File("in.ppm"), EncodePnm(picture, 6, 255));
  const std::string command =
      "convert '" + dir.File("in.ppm") + "' 'PCD:" + dir.File("out.pcd") + "' >/dev/null 2>&1";
  // Skips rather than fails when convert is absent or writes nothing.
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(dir.File("out.pcd")))
    GTEST_SKIP() << "ImageMagick's convert cannot write Photo-CD packs here";
  image::WorkingBitmap decoded;
  // Decodes straight from the path rather than through DecodeAs.
  const image::ImageFamily* family = image::DecodeImageFile(dir.File("out.pcd"), decoded);
  ASSERT_NE(family, nullptr);
  ASSERT_EQ(decoded.width, 768);
  ASSERT_EQ(decoded.height, 512);
  EXPECT_GE(Psnr(decoded, picture), 18.0);
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(Pcd, FoundByContentAndClaimsNothingElse) {
  const RgbImage stored = PcdPicture();
  std::vector<uint8_t> file = EncodePcd(stored, 0);
  // None of these names has the .pcd extension in lower case, so the family must be chosen from
  // the content.
  for (const char* name : {"disc.dat", "disc", "disc.PCD"})
    EXPECT_EQ(ChosenId(file, name), image::FamilyId::Pcd) << name;
  RgbImage picture = PatternImage(33, 17);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> others = {
      {"png", EncodePng(picture)},
      {"bmp", EncodeBmp24(picture)},
      {"cel", EncodeCel(40, 60, false, &picture)},
      {"text", Bytes(std::string(5000, 'x'))},
      {"signature elsewhere", Bytes("PCD_IPI" + std::string(5000, 'x'))},
  };
  // IsPcd is asked directly. The last entry puts the signature text at offset 0, and it must not
  // be taken for a pack.
  for (const auto& [name, bytes] : others) EXPECT_FALSE(image::IsPcd(bytes.data(), bytes.size())) << name;
}

TEST(Pcd, RefusesAPackWithoutItsBaseImage) {
  std::vector<uint8_t> file = EncodePcd(PcdPicture(), 1);
  // One byte short of the full pack.
  file.pop_back();
  EXPECT_EQ(DecodeAs(file, "short.pcd").id, std::nullopt);
  // Keeps only the first 0x1000 bytes.
  file.resize(0x1000);  // attributes only
  EXPECT_EQ(DecodeAs(file, "attributes.pcd").id, std::nullopt);
}

TEST(Pcd, SurvivesTruncationAndCorruption) {
  BatterDecoder(image::DecodePcd, EncodePcd(PcdPicture(), 3), 91, 60);
}

}  // namespace
}  // namespace karovel::testing
