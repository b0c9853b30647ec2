#pragma once
// The tile data file (.a00) of one layer.
#include <cstdint>
#include <vector>

#include "rmp/tile_data.h"

namespace karovel::rmp {

// The .a00 file: the tile count, then per tile its length and its JPEG bytes.
std::vector<uint8_t> BuildA00(const TileData& tiles);
// The same, made in the tile data buffer itself, which is taken over (no second copy of the tiles).
std::vector<uint8_t> BuildA00(TileData&& tiles);

}  // namespace karovel::rmp
