#include "rmp/a00.h"

#include "base/byte_writer.h"

namespace karovel::rmp {

namespace {

// out holds the count field and then the tile data buffer; the placeholders become the lengths.
std::vector<uint8_t> FillA00Fields(ByteWriter& out, const TileTable& table) {
  out.PutU32At(0, uint32_t(table.size()));
  for (const TileRecord& r : table) out.PutI32At(4 + size_t(r.dataOffset), r.jpegLength);
  return out.Release();
}

}  // namespace

std::vector<uint8_t> BuildA00(const TileData& tiles) {
  ByteWriter out;
  out.Reserve(4 + tiles.buffer.size());
  out.U32(0);
  out.Append(tiles.buffer);
  return FillA00Fields(out, tiles.table);
}

std::vector<uint8_t> BuildA00(TileData&& tiles) {
  std::vector<uint8_t> buffer = std::move(tiles.buffer);
  tiles.buffer = {};
  buffer.insert(buffer.begin(), 4, 0);
  ByteWriter out(std::move(buffer));
  return FillA00Fields(out, tiles.table);
}

}  // namespace karovel::rmp
