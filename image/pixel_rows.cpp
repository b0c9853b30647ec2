/*
 * Shared row helpers for the small-format decoders: a gray palette, PackBits expansion, bit-index
 * unpacking and conversions into RGB rows of 3 bytes a pixel, all writing into buffers the caller
 * sizes for width pixels.
 */
#include "image/pixel_rows.h"

#include <algorithm>
#include <cstring>

namespace karovel::image {

Palette GrayRamp(unsigned highest) {
  Palette palette;
  for (unsigned i = 0; i < 256; ++i) {
    // A highest of 0 leaves every entry black rather than dividing by zero; with highest 15, index
    // 5 gives 5 * 255 / 15 = 85 and index 20 gives 255.
    const uint8_t v = highest == 0 ? 0 : uint8_t(std::min(i, highest) * 255 / highest);
    std::memset(palette.rgb[i], v, 3);
  }
  return palette;
}

void UnpackBits(ByteReader in, uint8_t* row, size_t rowBytes) {
  // Zeroing first is what leaves the rest of the row zero when the stream runs short.
  std::memset(row, 0, rowBytes);
  size_t x = 0;
  while (!in.AtEnd() && x < rowBytes) {
    const int8_t n = static_cast<int8_t>(in.U8());
    if (n >= 0) {
      // A literal run is cut to the bytes left in the stream; bytes past the row end are still
      // consumed but dropped.
      const size_t count = std::min<size_t>(size_t(n) + 1, in.Remaining());
      const size_t keep = std::min(count, rowBytes - x);
      std::memcpy(row + x, in.Take(count), keep);
      x += keep;
    } else if (n != -128) {
      // A repeat count with no value byte after it ends the row.
      if (in.AtEnd()) break;
      const uint8_t v = in.U8();
      // For example, n = -3 repeats the byte 1 - (-3) = 4 times.
      const size_t count = std::min<size_t>(size_t(1 - n), rowBytes - x);
      std::memset(row + x, v, count);
      x += count;
    }
  }
}

void UnpackIndices(const uint8_t* packed, unsigned bits, size_t width, uint8_t* indices) {
  const unsigned perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (size_t x = 0; x < width; ++x) {
    // With 2 bits, perByte is 4 and pixel x = 1 gets shift 8 - 2 * 2 = 4, so bits 5 and 4 of byte
    // 0.
    const unsigned shift = 8 - bits * unsigned(x % perByte + 1);
    indices[x] = uint8_t((packed[x / perByte] >> shift) & mask);
  }
}

void IndexedToRgb(const uint8_t* indices, size_t width, const Palette& palette, uint8_t* rgb) {
  for (size_t x = 0; x < width; ++x) std::memcpy(rgb + 3 * x, palette.rgb[indices[x]], 3);
}

void GrayToRgb(const uint8_t* gray, size_t width, uint8_t* rgb) {
  for (size_t x = 0; x < width; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = gray[x];
}

void PlanesToRgb(const uint8_t* red, const uint8_t* green, const uint8_t* blue, size_t width, uint8_t* rgb) {
  for (size_t x = 0; x < width; ++x) {
    rgb[3 * x] = red[x];
    rgb[3 * x + 1] = green[x];
    rgb[3 * x + 2] = blue[x];
  }
}

}  // namespace karovel::image
