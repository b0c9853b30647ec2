#pragma once
// The tile index file (.tlm) of one layer: header, bounds and the two-level tree of tile entries.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "rmp/tile_data.h"

namespace karovel::rmp {

// The layout of the .tlm file; every byte not named is zero.
namespace tlm {
constexpr size_t HeaderSize = 4192;         // the header area written first, up to block 0's counts
constexpr size_t TreeHeaderField = 152;     // holds TreeHeader
constexpr size_t FileLengthField = 156;     // the length of the whole file
constexpr size_t TreeHeader = 256;          // block references count from here
constexpr size_t SlotCountField = 260;      // entry slots of a block (RootKeys)
constexpr size_t RootReferenceField = 264;  // the reference of the root block
constexpr size_t FirstBlock = 4188;         // file offset of block 0
constexpr size_t BlockSize = 1992;
constexpr size_t BlockEntries = 8;        // offset in a block of its first 16-byte entry
constexpr size_t ChildReferences = 1592;  // offset in a block of its 100 child references (root only)
constexpr int32_t LeafFlag = 65536;       // added to a leaf's entry count (its upper 16 bits: 1)
constexpr int LeafEntries = 70;
constexpr int RootKeys = 99;
constexpr size_t TrailingBlocks = 2;      // all-zero blocks after the last block the tree uses
constexpr double BoundsPerDegree = 1000;  // the header's bounds lie on a grid of 0.001 degree
}  // namespace tlm

// The .tlm file of the same map: header, bounds and the two-level tree of tile entries. The layer must
// hold at most MaxLayerTiles tiles (std::length_error otherwise).
std::vector<uint8_t> BuildTlm(const catalogue::MapEntry& entry, const TileGrid& grid, const TileTable& table);
inline std::vector<uint8_t> BuildTlm(const catalogue::MapEntry& entry, const TileData& tiles) {
  return BuildTlm(entry, tiles.grid, tiles.table);
}
// The length of the .tlm file of a layer of count tiles (1 to MaxLayerTiles).
size_t TlmSize(int32_t count);

}  // namespace karovel::rmp
