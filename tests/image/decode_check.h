#pragma once
// Helpers for the decoder tests: decode a fixture through the loader (so the content tests and the
// table order take part), compare pixels, and batter a fixture with damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "image/decoders.h"
#include "image/image_loader.h"
#include "tests/support/image_writers.h"
#include "tests/support/seed_corpus.h"
#include "tests/support/temp_dir.h"

namespace karovel::image {
inline void PrintTo(FamilyId id, std::ostream* os) { *os << Family(id).key; }
}  // namespace karovel::image

namespace karovel::testing {

struct Decoded {
  std::optional<image::FamilyId> id;  // the family that decoded it, none on failure
  std::string why;                    // the loader's reason for a failure
  image::WorkingBitmap bitmap;

  // Decodes the file as the program would.
  static Decoded Of(const std::string& path) {
    Decoded result;
    const image::DecodeResult decoded = image::DecodeImage(path, result.bitmap);
    if (decoded.Ok()) result.id = decoded.family->id;
    result.why = decoded.reason;
    return result;
  }
};

// Writes the bytes under the given file name and decodes them as the program would.
inline Decoded DecodeAs(const std::vector<uint8_t>& bytes, const std::string& name) {
  TempDir dir;
  WriteFile(dir.File(name), bytes);
  return Decoded::Of(dir.File(name));
}

// A file with one header field made implausible: the family's content test (when given) does not claim
// it, and the loader refuses it with a reason that names the field.
inline void ExpectRefusedNaming(const std::vector<uint8_t>& file, const std::string& name,
                                const std::string& field, image::ContentTest claims = nullptr) {
  if (claims) {
    EXPECT_FALSE(claims(file.data(), file.size(), file.size())) << field;
  }
  const Decoded decoded = DecodeAs(file, name);
  EXPECT_EQ(decoded.id, std::nullopt) << field;
  EXPECT_NE(decoded.why.find(field), std::string::npos) << field << ": " << decoded.why;
}

// The family the loader would choose for these bytes under this name.
inline std::optional<image::FamilyId> ChosenId(const std::vector<uint8_t>& bytes, const std::string& name) {
  const image::ImageFamily* family = image::ChooseFamily(name, bytes.data(), bytes.size());
  if (!family) return std::nullopt;
  return family->id;
}

// Compares every pixel; tolerance allows lossy codecs. Reports the first mismatch only.
inline ::testing::AssertionResult SamePixels(const image::WorkingBitmap& bitmap, const RgbImage& expected,
                                             int tolerance = 0) {
  if (bitmap.width != expected.width || bitmap.height != expected.height)
    return ::testing::AssertionFailure() << "size " << bitmap.width << "x" << bitmap.height << ", expected "
                                         << expected.width << "x" << expected.height;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int got = bitmap.Row(y)[x * 3 + c];
        int want = expected.At(x, y)[c];
        if (got - want > tolerance || want - got > tolerance)
          return ::testing::AssertionFailure()
                 << "pixel (" << x << "," << y << ") channel " << c << ": " << got << ", expected " << want;
      }
  return ::testing::AssertionSuccess();
}

// Decodes a copy straight through the decoder; it may succeed or throw, but progress must rise within
// 0 to 100 and a success must be a bitmap readable to its last byte (which shows under the sanitizer).
// True when a picture came out.
inline bool DecodeDamaged(image::Decoder decode, const std::vector<uint8_t>& bytes) {
  image::WorkingBitmap out;
  int lastPercent = -1;
  bool ordered = true;
  image::RowProgress progress = [&](int percent) {
    if (percent < lastPercent || percent > 100) ordered = false;
    lastPercent = percent;
  };
  try {
    decode(image::DecodeInput{bytes.data(), bytes.size(), "damaged"}, out, progress);
  } catch (const std::exception&) {
    return false;
  }
  EXPECT_TRUE(ordered);
  if (out.Empty()) return false;
  EXPECT_NE(out.pixels, nullptr);
  unsigned sum = 0;
  for (size_t i = 0; i < out.RowBytes() * size_t(out.height); ++i) sum += out.pixels[i];
  (void)sum;
  return true;
}

// The intact fixture must decode; then every truncation (strided for large fixtures) and a few hundred
// seeded random corruptions, mostly near the front where the headers and tables live, must fail
// cleanly or give a sound picture. A clean failure is an exception, never a crash, a hang or a read
// outside the data (run under AddressSanitizer to see the last one).
inline void BatterDecoder(image::Decoder decode, const std::vector<uint8_t>& fixture, uint32_t seed = 1,
                          int corruptions = 300) {
  RecordDecoderSeed(decode, fixture);
  ASSERT_TRUE(DecodeDamaged(decode, fixture)) << "the intact fixture must decode";
  size_t stride = fixture.size() / 400 + 1;
  for (size_t n = 0; n < fixture.size(); n += stride) {
    std::vector<uint8_t> cut(fixture.begin(), fixture.begin() + long(n));
    cut.shrink_to_fit();  // so that a read past the end is a read outside the allocation
    DecodeDamaged(decode, cut);
  }
  std::mt19937 random(seed);
  for (int i = 0; i < corruptions; ++i) {
    std::vector<uint8_t> damaged = fixture;
    int changes = 1 + int(random() % 8);
    for (int c = 0; c < changes; ++c) {
      size_t at = random() % damaged.size();
      if (random() % 2) at %= std::min<size_t>(damaged.size(), 64);
      damaged[at] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
    }
    DecodeDamaged(decode, damaged);
  }
}

}  // namespace karovel::testing
