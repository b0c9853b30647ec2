#pragma once
// JPEG encoding of one tile through libjpeg.
#include <array>
#include <cstdint>
#include <vector>

#include "rmp/tile_grid.h"

namespace karovel::rmp {

// The 256 rows of one tile, each 256 x 3 bytes of RGB.
using TileRows = std::array<const uint8_t*, TileSize>;

constexpr int DefaultJpegQuality = 90;

// Encodes one 256 x 256 RGB tile as a baseline JFIF stream: library defaults for RGB input, the quality
// (1 to 100) with forced baseline, floating-point DCT. Appends to out. Throws PlatformError when the
// encoder fails.
void EncodeTile(const TileRows& rows, std::vector<uint8_t>& out, int quality = DefaultJpegQuality);
// The same for a tile stored row-major in one buffer (3 bytes a pixel).
void EncodeTile(const uint8_t* rgb, std::vector<uint8_t>& out, int quality = DefaultJpegQuality);

}  // namespace karovel::rmp
