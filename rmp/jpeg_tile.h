#pragma once
// JPEG encoding of one tile through libjpeg.
#include <cstdint>
#include <vector>

namespace karovel::rmp {

// Encodes one 256 x 256 RGB tile (3 bytes a pixel, row-major) as a baseline JFIF stream: library
// defaults for RGB input, quality 90 with forced baseline, floating-point DCT. Appends to out.
// Throws PlatformError when the encoder fails.
void EncodeTile(const uint8_t* rgb, std::vector<uint8_t>& out);

}  // namespace karovel::rmp
