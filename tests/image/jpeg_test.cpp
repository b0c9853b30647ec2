// JPEG fixtures written through libjpeg: colour, gray, CMYK and YCCK (with and without Adobe's marker),
// subsampled and progressive. Lossy, so pixels are compared with a small tolerance on smooth pictures.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/image/decode_check.h"

namespace karovel::testing {
namespace {

// Cmyk and Ycck both write four components. Ycck is given to libjpeg as CMYK input and converted
// on writing.
enum class Space { Rgb, Gray, Cmyk, Ycck };

// Every field after `name` has a default, so `JpegSpec{"ycbcr"}` is a 61×37 RGB baseline file with
// full sampling and tolerance 3. The instantiation below fills the fields by position, so their
// order matters.
struct JpegSpec {
  const char* name;
  Space space = Space::Rgb;
  bool adobe = true;  // CMYK and YCCK: Adobe's marker, which means inverted inks
  bool subsampled = false;
  bool progressive = false;
  int width = 61;
  int height = 37;
  // Passed to SamePixels. The instantiation raises it to 6 for the subsampled cases and to 4 for
  // the four-ink ones.
  int tolerance = 3;
};

// Smooth (ramps folded back rather than wrapped), so that a near-lossless JPEG comes back within a few
// levels.
int Fold(int v) { return v % 400 < 200 ? v % 400 : 400 - v % 400; }
// Fold returns 0..200, so the cases span 40..240, 30..230, 128..178 and 150..250, and none wraps
// in uint8_t. Case 2 adds 400 before subtracting y so that its argument stays positive for heights
// up to 400 (the tall case reaches y = 299). A negative value would give a negative `%`.
uint8_t Channel(int x, int y, int c) {
  switch (c) {
    case 0:
      return uint8_t(40 + Fold(x * 2));
    case 1:
      return uint8_t(30 + Fold(y * 3));
    case 2:
      return uint8_t(128 + Fold(x + 400 - y) / 4);
    default:
      return uint8_t(250 - Fold(x + y) / 2);
  }
}

// Builds the interleaved 8-bit samples that the encoder receives (row by row, `components` bytes a
// pixel) and fills `expected` with the RGB a decoder must give for them. Then it encodes through
// EncodeJpegSamples, using a callback that adjusts colour space, marker, sampling and progression.
std::vector<uint8_t> EncodeJpegVariant(const JpegSpec& spec, RgbImage* expected) {
  const bool cmyk = spec.space == Space::Cmyk || spec.space == Space::Ycck;
  const int components = spec.space == Space::Gray ? 1 : cmyk ? 4 : 3;
  *expected = RgbImage{spec.width, spec.height, std::vector<uint8_t>(size_t(spec.width) * spec.height * 3)};
  std::vector<uint8_t> samples;
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x) {
      uint8_t* want = expected->At(x, y);
      for (int c = 0; c < components; ++c) samples.push_back(Channel(x, y, c));
      if (spec.space == Space::Gray) {
        want[0] = want[1] = want[2] = Channel(x, y, 0);
      } else if (cmyk) {
        // Adobe stores inks inverted: the stored value is the light left, 255 meaning no ink.
        auto light = [&](int c) { return spec.adobe ? Channel(x, y, c) : 255 - Channel(x, y, c); };
        // The light of each colour is scaled by the light of K and rounded. For example, 200 with
        // K light 255 gives (51000 + 127) / 255 = 200. Without the marker, the same stored samples
        // are read as ink, so each value is first taken from 255.
        for (int c = 0; c < 3; ++c) want[c] = uint8_t((light(c) * light(3) + 127) / 255);
      } else {
        for (int c = 0; c < 3; ++c) want[c] = Channel(x, y, c);
      }
    }

  const J_COLOR_SPACE space = spec.space == Space::Gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // Subsampled files use quality 95 and the others 100, which is why their tolerances differ.
  return EncodeJpegSamples(samples.data(), spec.width, spec.height, components, space,
                           spec.subsampled ? 95 : 100, [&](jpeg_compress_struct& cinfo) {
                             // jpeg_set_colorspace resets the sampling factors and the Adobe
                             // marker flag. It must therefore come before the two steps after it,
                             // or it would undo them.
                             if (spec.space == Space::Ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
                             if (cmyk) cinfo.write_Adobe_marker = spec.adobe;
                             // Sets every component to 1×1 so that no channel is subsampled.
                             // Subsampled cases keep libjpeg's defaults.
                             if (!spec.subsampled)
                               for (int c = 0; c < cinfo.num_components; ++c)
                                 cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
                             // Last, because libjpeg builds the scan script from the colour space
                             // and component count already set.
                             if (spec.progressive) jpeg_simple_progression(&cinfo);
                           });
}

class JpegVariant : public ::testing::TestWithParam<JpegSpec> {};

TEST_P(JpegVariant, DecodesAtFullSize) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeJpegVariant(GetParam(), &expected);
  Decoded decoded = DecodeAs(file, "photo.jpg");
  ASSERT_EQ(decoded.id, image::FamilyId::Jpeg) << decoded.why;
  EXPECT_TRUE(SamePixels(decoded.bitmap, expected, GetParam().tolerance));
}

// Positional fields are name, space, adobe, subsampled, progressive, width, height and tolerance.
// `tall` is far narrower than one subsampled block, and `one_pixel` is a single pixel.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JpegVariant,
    ::testing::Values(JpegSpec{"ycbcr"},
                      JpegSpec{"ycbcr_subsampled", Space::Rgb, true, true, false, 61, 37, 6},
                      JpegSpec{"progressive", Space::Rgb, true, false, true}, JpegSpec{"gray", Space::Gray},
                      JpegSpec{"gray_progressive", Space::Gray, true, false, true},
                      JpegSpec{"adobe_cmyk", Space::Cmyk, true, false, false, 61, 37, 4},
                      JpegSpec{"adobe_ycck", Space::Ycck, true, false, false, 61, 37, 4},
                      JpegSpec{"plain_cmyk", Space::Cmyk, false, false, false, 61, 37, 4},
                      JpegSpec{"tall", Space::Rgb, true, true, false, 5, 300, 6},
                      JpegSpec{"one_pixel", Space::Rgb, true, false, false, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Jpeg, EveryJpegExtensionAnyCase) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeJpegVariant({"ycbcr"}, &expected);
  for (const char* name : {"a.jpg", "a.JPG", "a.jpeg", "a.Jpe", "a.jfif"})
    EXPECT_EQ(DecodeAs(file, name).id, image::FamilyId::Jpeg) << name;
}

// Starts at 2, past the start-of-image marker, and finds the first baseline (C0) or progressive
// (C2) frame header. A return of 0 therefore means none was found. `i + 9 < size` makes sure bytes
// through sof+8 exist.
size_t StartOfFrame(const std::vector<uint8_t>& file) {
  for (size_t i = 2; i + 9 < file.size(); ++i)
    if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) return i;
  return 0;
}

TEST(Jpeg, DamageFailsCleanly) {
  RgbImage expected;
  std::vector<uint8_t> file = EncodeJpegVariant({"ycbcr"}, &expected);
  // Cut anywhere in the scan data: libjpeg would quietly fill the rest in gray.
  for (size_t keep : {file.size() - 2, file.size() / 2, size_t(200)})
    EXPECT_EQ(DecodeAs(std::vector<uint8_t>(file.begin(), file.begin() + long(keep)), "cut.jpg").id,
              std::nullopt)
        << keep;
  std::vector<uint8_t> huge = file;  // 65000 x 65000 from a few kilobytes
  size_t sof = StartOfFrame(huge);
  ASSERT_NE(sof, 0u);
  // The frame's height sits big-endian at sof+5..6 and its width at sof+7..8. This line sets both
  // high bytes, and the next sets both low bytes.
  huge[sof + 5] = huge[sof + 7] = 0xFD;
  huge[sof + 6] = huge[sof + 8] = 0xE8;
  EXPECT_NE(DecodeAs(huge, "huge.jpg").why.find("too large"), std::string::npos);
  // Only the start-of-image marker and one stray 0xFF.
  EXPECT_EQ(DecodeAs(std::vector<uint8_t>{0xFF, 0xD8, 0xFF}, "tiny.jpg").id, std::nullopt);
  BatterDecoder(image::DecodeJpeg, file, 3, 200);
  // A second damage run on a progressive, subsampled YCCK file, so that those decoding paths meet
  // the damage too.
  BatterDecoder(image::DecodeJpeg, EncodeJpegVariant({"p", Space::Ycck, true, true, true}, &expected), 4,
                100);
}

}  // namespace
}  // namespace karovel::testing
