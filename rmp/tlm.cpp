#include "rmp/tlm.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "base/byte_writer.h"

namespace karovel::rmp {

using namespace tlm;

namespace {

size_t BlockAt(int n) { return FirstBlock + BlockSize * size_t(n); }
int32_t BlockReference(int n) { return int32_t(BlockAt(n) - TreeHeader); }

// An edge on the 0.001 degree grid, moved outward (down for the low edge, up for the high one) so that
// the box holds the layer. An edge within a hair of a grid value is that value: 0.1 + 200 x 0.001 stays
// 0.3.
double BoundOnGrid(double degrees, bool high) {
  const double steps = degrees * BoundsPerDegree, nearest = RoundHalfEven(steps);
  if (std::fabs(steps - nearest) < 1e-6) return nearest / BoundsPerDegree;
  return (high ? std::ceil(steps) : std::floor(steps)) / BoundsPerDegree;
}

// Tile count, tile size in pixels and in degrees, and the bounds of the map's image on the 0.001 grid.
// The stored latitudes grow with image y (times latSign), so top is the low edge and bottom the high one.
void WriteHeader(ByteWriter& out, const catalogue::MapEntry& entry, const TileGrid& g, int32_t n) {
  out.I32(1);
  out.I32(n);
  out.U16(TileSize);
  out.U16(TileSize);
  out.I32(1);
  out.F64(g.tileLatSpan);
  out.F64(g.tileLonSpan);
  out.F64(BoundOnGrid(entry.originLon, false));
  out.F64(BoundOnGrid(g.latSign * entry.originLat, false));
  out.F64(BoundOnGrid(entry.Lon(entry.imageWidth), true));
  out.F64(BoundOnGrid(entry.Lat(entry.imageHeight) * g.latSign, true));
  out.ZeroFillTo(HeaderSize);
}

}  // namespace

size_t TlmSize(int32_t count) {
  // The leaves are blocks 0, 2, 3, ...; a layer whose last tile is a root key names one more leaf.
  const int32_t keys = count / (LeafEntries + 1);
  const int last = keys == 0 ? 0 : keys + 1;
  return BlockAt(last) + (1 + TrailingBlocks) * BlockSize;
}

std::vector<uint8_t> BuildTlm(const catalogue::MapEntry& entry, const TileGrid& g, const TileTable& table) {
  const bool whole = int64_t(table.size()) == g.TileCount();
  const int64_t count64 = whole ? g.TileCount() : int64_t(table.size());
  if (count64 > MaxLayerTiles) throw std::length_error("a layer of more than 7099 tiles");
  const int32_t n = int32_t(count64);
  // A layer cropped to its map's face holds some tiles of its grid: the table's, in the index's order.
  std::vector<std::pair<int32_t, int32_t>> cropped;
  for (size_t i = 0; !whole && i < table.size(); ++i)
    cropped.emplace_back((table[i].imageX - g.firstPixelX) / TileSize,
                         (table[i].imageY - g.firstPixelY) / TileSize);
  std::vector<size_t> order(cropped.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t p, size_t q) { return cropped[p] < cropped[q]; });

  ByteWriter out;
  WriteHeader(out, entry, g, n);
  // Tile k of the index is tile (k div tilesDown, k mod tilesDown): column by column.
  auto putEntry = [&](size_t at, int32_t k) {
    const int32_t a = whole ? k / g.tilesDown : cropped[order[size_t(k)]].first;
    const int32_t b = whole ? k % g.tilesDown : cropped[order[size_t(k)]].second;
    const TileRecord& r =
        whole ? table[size_t(b) * size_t(g.tilesAcross) + size_t(a)] : table[order[size_t(k)]];
    out.PutI32At(at, g.firstColumn + a);
    out.PutI32At(at + 4, g.firstRow + b);
    out.PutI32At(at + 8, 0);
    out.PutI32At(at + 12, r.dataOffset + 4);
  };

  int32_t k = 0;
  int leaf = 0;
  int32_t keys = 0;
  const size_t root = BlockAt(1);
  while (k < n) {
    const int32_t m = std::min(n - k, int32_t(LeafEntries));
    const size_t block = BlockAt(leaf);
    out.ZeroFillTo(block + BlockSize);
    for (int32_t s = 0; s < m; ++s) putEntry(block + BlockEntries + 16 * size_t(s), k + s);
    out.PutI32At(block, m);
    out.PutI32At(block + 4, m + LeafFlag);
    k += m;
    if (k < n) {
      out.ZeroFillTo(root + BlockSize);
      out.PutI32At(root, n);
      keys += 1;
      if (keys > RootKeys) throw std::length_error("a layer of more than 7099 tiles");
      out.PutI32At(root + 4, keys);
      putEntry(root + BlockEntries + 16 * size_t(keys - 1), k);
      k += 1;
      if (keys == 1) out.PutI32At(root + ChildReferences, BlockReference(0));
      out.PutI32At(root + ChildReferences + 4 * size_t(keys), BlockReference(keys + 1));
      leaf = leaf == 0 ? 2 : leaf + 1;
    }
  }
  out.ZeroFillTo(BlockAt(leaf) + (1 + TrailingBlocks) * BlockSize);
  out.PutI32At(TreeHeaderField, int32_t(TreeHeader));
  out.PutI32At(FileLengthField, int32_t(out.Size()));
  out.PutI32At(TreeHeader, 1);
  out.PutI32At(SlotCountField, RootKeys);
  out.PutI32At(RootReferenceField, leaf == 0 ? BlockReference(0) : BlockReference(1));
  return out.Release();
}

}  // namespace karovel::rmp
