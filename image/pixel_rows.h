#pragma once
// Pieces the decoders of the small formats share: the palette, the gray ramp, PackBits, and the row
// conversions to RGB their row converters are made of.
#include <cstddef>
#include <cstdint>

#include "base/byte_reader.h"

namespace karovel::image {

// 256 colours by index; entries a file does not list stay black.
struct Palette {
  uint8_t rgb[256][3] = {};
};

// Indices 0 to highest spread evenly from black to white, indices above highest white. The default is
// the plain ramp: index i is gray level i.
Palette GrayRamp(unsigned highest = 255);

// PackBits into a row of known length. A count byte n of 0 to 127 copies the next n + 1 bytes, -1 to
// -127 repeats the next byte 1 - n times, -128 does nothing. A short stream leaves the rest of the row
// zero; runs are cut at the row end.
void UnpackBits(ByteReader in, uint8_t* row, size_t rowBytes);

// Indices of 1, 2 or 4 bits packed into bytes, the leftmost pixel in the high bits, to one a byte.
void UnpackIndices(const uint8_t* packed, unsigned bits, size_t width, uint8_t* indices);

// Rows of width pixels to RGB.
void IndexedToRgb(const uint8_t* indices, size_t width, const Palette& palette, uint8_t* rgb);
void GrayToRgb(const uint8_t* gray, size_t width, uint8_t* rgb);
void PlanesToRgb(const uint8_t* red, const uint8_t* green, const uint8_t* blue, size_t width, uint8_t* rgb);

}  // namespace karovel::image
