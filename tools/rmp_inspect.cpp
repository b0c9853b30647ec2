/*
 * Checks an RMP container byte by byte and describes what it holds: InspectRmp reads the
 * directory, checks the member names, the layer list and the icon chunk, reads the information
 * members as lines, then checks each layer's tile index against its tile data. Every read goes
 * through a Checker bound to one member, whose failures throw InspectError naming the member, the
 * file and member offsets, and the expected and found values, so the first mismatch ends the
 * inspection. Each layer yields an RmpLayer with its bounds, grid shape and, per tile, its
 * position, file offset and length.
 */
#include "tools/rmp_inspect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "base/byte_reader.h"
#include "rmp/icon_chunk.h"
#include "rmp/rmp_archive.h"
#include "rmp/tlm.h"

namespace karovel::tools {

namespace {

using namespace rmp::tlm;

// Uppercase hexadecimal with a 0x prefix, so 255 gives "0xFF"; the 24-byte buffer holds the
// longest 64-bit value, 18 characters and the NUL.
std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

// Reads one member with offsets reported in file terms.
class Checker {
 public:
  // The reader sees only bytes base to base + size of file, so the caller must keep that range
  // inside the file; the members ReadDirectory returns do, since their offsets and lengths are
  // checked to tile the file exactly.
  Checker(const std::vector<uint8_t>& file, std::string member, size_t base, size_t size)
      : reader_(file.data() + base, size), member_(std::move(member)), base_(base) {}

  // Positions are given both ways: with base 1000 and at 8 the text reads "at file offset 1008
  // (member offset 8)".
  [[noreturn]] void Fail(size_t at, const std::string& expected, const std::string& found) const {
    throw InspectError(member_ + " at file offset " + std::to_string(base_ + at) + " (member offset " +
                       std::to_string(at) + "): expected " + expected + ", found " + found);
  }
  void NeedSize(size_t at, size_t n) const {
    // at is compared with the size before subtracting, so a huge at or n cannot wrap; the found
    // count is the bytes left, or 0 when at lies past the end.
    if (at > reader_.Size() || reader_.Size() - at < n)
      Fail(at, std::to_string(n) + " more bytes",
           std::to_string(at > reader_.Size() ? 0 : reader_.Size() - at));
  }
  uint32_t U32(size_t at) const {
    NeedSize(at, 4);
    return reader_.U32LEAt(at);
  }
  // Reinterprets the bits, so 0xFFFFFFFF reads as -1.
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  double F64(size_t at) const {
    NeedSize(at, 8);
    return reader_.F64LEAt(at);
  }
  // Comparing as int64 lets unsigned 32-bit fields and signed counts meet without wrapping.
  void Expect(size_t at, int64_t expected, int64_t found) const {
    if (expected != found) Fail(at, std::to_string(expected), std::to_string(found));
  }
  void ExpectU32(size_t at, uint32_t expected) const { Expect(at, expected, U32(at)); }
  void ExpectZeros(size_t from, size_t to) const {
    // Needs from no greater than to.
    NeedSize(from, to - from);
    for (size_t i = from; i < to; ++i)
      if (reader_.U8At(i) != 0) Fail(i, "0", std::to_string(reader_.U8At(i)));
  }
  void ExpectBytes(size_t at, const uint8_t* expected, size_t n, const std::string& what) const {
    NeedSize(at, n);
    for (size_t i = 0; i < n; ++i)
      if (reader_.U8At(at + i) != expected[i])
        Fail(at + i, what + " byte " + Hex(expected[i]), Hex(reader_.U8At(at + i)));
  }
  size_t Size() const { return reader_.Size(); }
  size_t Base() const { return base_; }

 private:
  ByteReader reader_;
  std::string member_;
  size_t base_;
};

// Reads the text up to the first NUL and requires the rest of the width to be zero; a field with
// no NUL yields all width characters. at serves both as a Checker offset and as a file index, so
// it suits only a Checker whose base is 0, as the container's.
std::string TextField(const Checker& c, const std::vector<uint8_t>& file, size_t at, size_t width) {
  c.NeedSize(at, width);
  std::string text;
  size_t i = 0;
  for (; i < width && file[at + i] != 0; ++i) text.push_back(char(file[at + i]));
  for (; i < width; ++i)
    if (file[at + i] != 0) c.Fail(at + i, "zero fill", Hex(file[at + i]));
  return text;
}

// The a00 member: the lengths and streams of the tiles in table order; returns the member offsets of
// the length fields.
std::vector<size_t> CheckA00(const Checker& c, std::vector<uint32_t>& lengths) {
  // The member is a tile count followed, per tile, by a 4-byte length and that many bytes of
  // stream, each starting with the JPEG start marker.
  const uint32_t count = c.U32(0);
  std::vector<size_t> fields;
  size_t pos = 4;
  for (uint32_t t = 0; t < count; ++t) {
    const uint32_t length = c.U32(pos);
    if (length < 4) c.Fail(pos, "a tile length of at least 4", std::to_string(length));
    c.NeedSize(pos + 4, length);
    const uint8_t soi[2] = {0xFF, 0xD8};
    c.ExpectBytes(pos + 4, soi, 2, "JPEG start");
    fields.push_back(pos);
    lengths.push_back(length);
    // With 2 tiles of lengths 100 and 200 the length fields sit at 4 and 108 and the member must
    // end at 312.
    pos += 4 + size_t(length);
  }
  if (pos != c.Size())
    c.Fail(pos, "end of member after " + std::to_string(count) + " tiles",
           std::to_string(c.Size() - pos) + " more bytes");
  return fields;
}

// at is the member offset of the entry, kept so that later checks point their failures at it.
struct TlmEntry {
  int32_t column, row;
  uint32_t a00Offset;
  size_t at;
};

void ReadEntries(const Checker& c, size_t block, int32_t count, std::vector<TlmEntry>& out) {
  for (int32_t s = 0; s < count; ++s) {
    // Entries are 16 bytes from 8 bytes into the block: column, row, a field that must be 0, and
    // the a00 offset of the tile's length field.
    const size_t at = block + 8 + 16 * size_t(s);
    c.Expect(at + 8, 0, c.I32(at + 8));
    out.push_back({c.I32(at), c.I32(at + 4), c.U32(at + 12), at});
  }
}

size_t BlockOfReference(const Checker& c, size_t at, uint32_t reference) {
  // References count from TreeHeader; the sum is taken in 64 bits so a reference near 2^32 cannot
  // wrap, and must fall on a block boundary at or after FirstBlock with a whole block inside the
  // member.
  const uint64_t offset = uint64_t(reference) + TreeHeader;
  if (offset < FirstBlock || (offset - FirstBlock) % BlockSize != 0 || offset + BlockSize > c.Size())
    c.Fail(at, "a block reference inside the file", std::to_string(reference));
  return size_t(offset);
}

// A leaf: its count, the leaf flag, its entries; an all-zero block counts as an empty leaf only where
// the layer's last tile is a key.
void ReadLeaf(const Checker& c, size_t block, bool mayBeEmpty, std::vector<TlmEntry>& out) {
  // A leaf holds its entry count, that count plus LeafFlag, the entries from BlockEntries on, and
  // zeros to the block's end.
  const int32_t count = c.I32(block);
  if (count == 0 && mayBeEmpty) {
    c.ExpectZeros(block, block + BlockSize);
    return;
  }
  if (count < 1 || count > LeafEntries) c.Fail(block, "a leaf of 1 to 70 tiles", std::to_string(count));
  c.Expect(block + 4, count + LeafFlag, c.I32(block + 4));
  ReadEntries(c, block, count, out);
  c.ExpectZeros(block + BlockEntries + 16 * size_t(count), block + BlockSize);
}

// The header: counts, tile size, bounds and the tree header; returns the root's reference.
uint32_t CheckTlmHeader(const Checker& c, size_t tiles, RmpLayer& layer) {
  // The header's tile count must equal the number of streams found in the a00 member.
  c.Expect(0, 1, c.I32(0));
  layer.tiles = c.I32(4);
  c.Expect(4, int64_t(tiles), layer.tiles);
  c.ExpectU32(8, 0x01000100u);
  c.Expect(12, 1, c.I32(12));
  layer.tileLatSpan = c.F64(16);
  layer.tileLonSpan = c.F64(24);
  layer.left = c.F64(32);
  layer.top = c.F64(40);
  layer.right = c.F64(48);
  layer.bottom = c.F64(56);
  // The comparisons are negated so that NaN fails as well.
  if (!(layer.tileLatSpan > 0)) c.Fail(16, "a positive tile height", std::to_string(layer.tileLatSpan));
  if (!(layer.tileLonSpan > 0)) c.Fail(24, "a positive tile width", std::to_string(layer.tileLonSpan));
  c.ExpectZeros(64, TreeHeaderField);
  c.Expect(TreeHeaderField, int64_t(TreeHeader), c.I32(TreeHeaderField));
  // The recorded file length must be the member's own length.
  c.Expect(FileLengthField, int64_t(c.Size()), c.I32(FileLengthField));
  c.ExpectZeros(FileLengthField + 4, TreeHeader);
  c.Expect(TreeHeader, 1, c.I32(TreeHeader));
  c.Expect(SlotCountField, RootKeys, c.I32(SlotCountField));
  const uint32_t rootReference = c.U32(RootReferenceField);
  c.ExpectZeros(RootReferenceField + 4, FirstBlock);
  return rootReference;
}

// The tree's entries in index order (child 0, key 0, child 1, ...); returns the last block used.
size_t ReadTree(const Checker& c, uint32_t rootReference, int32_t n, std::vector<TlmEntry>& entries) {
  // A tree of one leaf has its root reference pointing at FirstBlock itself; the returned last
  // block index is then 0.
  if (rootReference == FirstBlock - TreeHeader) {
    ReadLeaf(c, FirstBlock, false, entries);
    return 0;
  }
  size_t lastBlock = 0;
  // Otherwise the root must be the second block, with the leaves elsewhere.
  c.Expect(RootReferenceField, int64_t(FirstBlock + BlockSize - TreeHeader), rootReference);
  const size_t root = FirstBlock + BlockSize;
  c.NeedSize(root, BlockSize);
  // The root's first field must hold the layer's total tile count.
  c.Expect(root, n, c.I32(root));
  const int32_t keys = c.I32(root + 4);
  if (keys < 1 || keys > RootKeys) c.Fail(root + 4, "1 to 99 keys in the root", std::to_string(keys));
  std::vector<TlmEntry> keyEntries;
  ReadEntries(c, root, keys, keyEntries);
  c.ExpectZeros(root + BlockEntries + 16 * size_t(keys), root + ChildReferences);
  // The root has keys + 1 children; entries are gathered in index order, so 2 keys give leaf 0,
  // key 0, leaf 1, key 1, leaf 2.
  for (int32_t child = 0; child <= keys; ++child) {
    const size_t at = root + ChildReferences + 4 * size_t(child);
    const size_t block = BlockOfReference(c, at, c.U32(at));
    if (block == root) c.Fail(at, "a leaf reference", "the root's own");
    // Block indices count from FirstBlock, and the maximum is kept, so the leaves may lie in any
    // order.
    lastBlock = std::max(lastBlock, (block - FirstBlock) / BlockSize);
    ReadLeaf(c, block, child == keys, entries);
    if (child < keys) entries.push_back(keyEntries[size_t(child)]);
  }
  c.ExpectZeros(root + ChildReferences + 4 * size_t(keys + 1), root + BlockSize);
  return lastBlock;
}

// Column by column in index order, row by row in the tile data.
void CheckTileOrder(const Checker& c, const std::vector<TlmEntry>& entries, const std::vector<size_t>& fields,
                    const std::vector<uint32_t>& lengths, const RmpMember& a00Member, RmpLayer& layer) {
  const int32_t n = layer.tiles;
  // An empty layer leaves across, down and tileList as they were.
  if (n == 0) return;
  const int32_t firstColumn = entries[0].column, firstRow = entries[0].row;
  int32_t down = 0;
  while (down < n && entries[size_t(down)].column == firstColumn) ++down;
  if (n % down != 0)
    c.Fail(entries[0].at, "whole columns of " + std::to_string(down) + " tiles",
           std::to_string(n) + " tiles");
  layer.down = down;
  layer.across = n / down;
  for (int32_t k = 0; k < n; ++k) {
    const TlmEntry& e = entries[size_t(k)];
    // Entry k must lie at column firstColumn + k / down and row firstRow + k % down.
    const int32_t a = k / down, b = k % down;
    c.Expect(e.at, firstColumn + a, e.column);
    c.Expect(e.at + 4, firstRow + b, e.row);
    // The a00 stores tiles row by row, so entry k maps to record b * across + a: with down 3 and
    // across 4, k = 5 gives a = 1, b = 2, record 9.
    const size_t record = size_t(b) * size_t(layer.across) + size_t(a);
    c.Expect(e.at + 12, int64_t(fields[record]), e.a00Offset);
    layer.tileList.push_back(
        {e.column, e.row, uint32_t(a00Member.offset + fields[record] + 4), lengths[record]});
  }
}

// A layer cropped to its map's face leaves tiles of its rectangle out: its index still lists them column by
// column, the tile data row by row. False when the entries are not so.
bool CroppedTileOrder(const std::vector<TlmEntry>& entries, const std::vector<size_t>& fields,
                      const std::vector<uint32_t>& lengths, const RmpMember& a00Member, RmpLayer& layer) {
  // Entries must rise strictly by column, then row, which rules out repeats.
  const auto position = [](const TlmEntry& e) { return std::pair{e.column, e.row}; };
  std::vector<size_t> byRow(entries.size());
  for (size_t k = 0; k < byRow.size(); ++k) {
    if (k > 0 && position(entries[k - 1]) >= position(entries[k])) return false;
    byRow[k] = k;
  }
  // The stable sort by row keeps column order within each row, so each entry's rank is its record
  // number in the row-by-row tile data.
  std::stable_sort(byRow.begin(), byRow.end(),
                   [&](size_t p, size_t q) { return entries[p].row < entries[q].row; });
  std::vector<size_t> record(entries.size());
  for (size_t r = 0; r < byRow.size(); ++r) record[byRow[r]] = r;
  // Drops the tiles CheckTileOrder had added before it threw.
  layer.tileList.clear();
  // Called only with entries present, since an empty layer passes CheckTileOrder.
  int32_t top = entries[0].row, bottom = top;
  for (size_t k = 0; k < entries.size(); ++k) {
    const TlmEntry& e = entries[k];
    if (int64_t(e.a00Offset) != int64_t(fields[record[k]])) return false;
    top = std::min(top, e.row);
    bottom = std::max(bottom, e.row);
    layer.tileList.push_back(
        {e.column, e.row, uint32_t(a00Member.offset + fields[record[k]] + 4), lengths[record[k]]});
  }
  // A hostile index may name columns and rows a whole 32-bit range apart.
  const auto extent = [](int32_t first, int32_t last) {
    return int32_t(std::min<int64_t>(int64_t(last) - first + 1, INT32_MAX));
  };
  // Entries are sorted by column, so the first and last give the column span; the rows need the
  // minimum and maximum: columns 5 to 8 give across 4.
  layer.across = extent(entries.front().column, entries.back().column);
  layer.down = extent(top, bottom);
  return true;
}

RmpLayer CheckLayer(const std::vector<uint8_t>& file, const RmpMember& tlmMember,
                    const RmpMember& a00Member) {
  // The a00 is checked first, since its stream count is what the index header must match.
  const Checker a00(file, a00Member.FileName(), a00Member.offset, a00Member.length);
  std::vector<uint32_t> lengths;
  const std::vector<size_t> fields = CheckA00(a00, lengths);

  const Checker c(file, tlmMember.FileName(), tlmMember.offset, tlmMember.length);
  RmpLayer layer;
  layer.name = tlmMember.name;
  const uint32_t rootReference = CheckTlmHeader(c, fields.size(), layer);
  const int32_t n = layer.tiles;
  std::vector<TlmEntry> entries;
  const size_t lastBlock = ReadTree(c, rootReference, n, entries);
  // The tree ends with two all-zero blocks after the last one used.
  c.Expect(FileLengthField, int64_t(FirstBlock + BlockSize * (lastBlock + 1 + TrailingBlocks)),
           int64_t(c.Size()));
  c.ExpectZeros(FirstBlock + BlockSize * (lastBlock + 1), c.Size());
  // The tree must hold exactly the header's tile count, keys and leaf entries together.
  if (int64_t(entries.size()) != n)
    c.Fail(4, std::to_string(n) + " tiles in the tree", std::to_string(entries.size()));
  // The full rectangle is tried first; only when it fails is the cropped layout tried, and when
  // that fails too the first error is rethrown.
  try {
    CheckTileOrder(c, entries, fields, lengths, a00Member, layer);
  } catch (const InspectError&) {
    if (!CroppedTileOrder(entries, fields, lengths, a00Member, layer)) throw;
  }
  return layer;
}

// The container's directory: the entry count twice, the entries, the trailer and its zero fill; the
// members lie one after the other from the end of the directory to the end of the file.
std::vector<RmpMember> ReadDirectory(const Checker& c, const std::vector<uint8_t>& file) {
  // The entry count appears twice; NeedSize gets 24 * count in 64 bits so it cannot wrap.
  const uint32_t count = c.U32(0);
  c.Expect(4, count, c.U32(4));
  c.NeedSize(8, 24 * uint64_t(count));
  const size_t trailer = 8 + 24 * size_t(count);
  const uint8_t magic[] = {0x4A, 0x4A, 'M', 'A', 'G', 'E', 'L', 'L', 'A', 'N'};
  c.ExpectBytes(trailer, magic, sizeof magic, "trailer");
  const size_t d = size_t(rmp::RmpArchive::DirectorySize(count));
  // Zeros must fill from the end of the trailer to the end of the directory.
  c.ExpectZeros(trailer + sizeof magic, d);

  std::vector<RmpMember> members;
  // Members must start right after the directory and follow each other with no gap; the 64-bit sum
  // cannot wrap.
  uint64_t running = d;
  for (uint32_t j = 0; j < count; ++j) {
    const size_t at = 8 + 24 * size_t(j);
    RmpMember m;
    // Each 24-byte entry holds a 9-byte name, a 7-byte extension, an offset and a length.
    m.name = TextField(c, file, at, 9);
    m.extension = TextField(c, file, at + 9, 7);
    m.offset = c.U32(at + 16);
    m.length = c.U32(at + 20);
    c.Expect(at + 16, int64_t(running), m.offset);
    running += m.length;
    members.push_back(m);
  }
  // Reported at the file's size, since the mismatch is at the file's end.
  if (running != file.size())
    c.Fail(file.size(), "a file of " + std::to_string(running) + " bytes",
           std::to_string(file.size()) + " bytes");
  return members;
}

// rmp.ini, the map information members when there are any, topoK.tlm and topoK.a00 per layer,
// chunk.ics; returns the number of information members and of layers.
std::pair<int, int> CheckMemberNames(const Checker& c, const std::vector<RmpMember>& members) {
  const size_t count = members.size();
  auto expectMember = [&](size_t j, const std::string& name, const std::string& extension) {
    const size_t at = 8 + 24 * j;
    if (members[j].name != name || members[j].extension != extension)
      c.Fail(at, "member " + name + "." + extension, "member " + members[j].FileName());
  };
  if (count < 2) c.Fail(0, "an entry count of at least 2", std::to_string(count));
  int info = 0;
  // The information members are optional but come in that order right after rmp.ini, and never in
  // the last slot, which belongs to chunk.ics.
  for (const char* const name : {"cvg_map.msf", "cprt_txt.txt"})
    if (size_t(info + 1) < count - 1 && members[size_t(info + 1)].FileName() == name) ++info;
  if ((count - size_t(info)) % 2 != 0)
    c.Fail(0, "an even entry count besides the map information", std::to_string(count));
  // rmp.ini, cvg_map.msf, topo1.tlm, topo1.a00 and chunk.ics give count 5, info 1, an even 4 and 1
  // layer; 2 members give 0 layers.
  const int layers = int((count - size_t(info)) / 2 - 1);
  expectMember(0, "rmp", "ini");
  for (int k = 1; k <= layers; ++k) {
    expectMember(size_t(info + 2 * k - 1), "topo" + std::to_string(k), "tlm");
    expectMember(size_t(info + 2 * k), "topo" + std::to_string(k), "a00");
  }
  expectMember(count - 1, "chunk", "ics");
  return {info, layers};
}

// The lines of a text member, each ended by CR LF.
std::vector<std::string> TextLines(const std::vector<uint8_t>& file, const RmpMember& m) {
  // The range lies inside the file because ReadDirectory checked the members' offsets and lengths.
  const std::string text(file.begin() + m.offset, file.begin() + m.offset + m.length);
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
    lines.push_back(text.substr(from, end - from));
  // Text after the last CR LF fails; an empty member gives no lines.
  if (from != text.size())
    Checker(file, m.FileName(), m.offset, m.length).Fail(from, "a line ended by CR LF", "the member's end");
  return lines;
}

// rmp.ini lists the layers; chunk.ics is the fixed icon chunk.
void CheckIniAndChunk(const std::vector<uint8_t>& file, const std::vector<RmpMember>& members, int layers) {
  std::string ini = rmp::BuildLayerIni("topo", layers);
  // The expected rmp.ini is BuildLayerIni's text plus a closing NUL, checked for length first and
  // then byte by byte.
  ini.push_back('\0');
  const RmpMember& iniMember = members.front();
  const Checker iniCheck(file, "rmp.ini", iniMember.offset, iniMember.length);
  iniCheck.Expect(0, int64_t(ini.size()), iniMember.length);
  iniCheck.ExpectBytes(0, reinterpret_cast<const uint8_t*>(ini.data()), ini.size(), "layer list");

  const RmpMember& chunk = members.back();
  const Checker chunkCheck(file, "chunk.ics", chunk.offset, chunk.length);
  chunkCheck.Expect(0, int64_t(rmp::IconChunkSize), chunk.length);
  // chunk.ics must match IconChunk exactly.
  chunkCheck.ExpectBytes(0, rmp::IconChunk().data(), rmp::IconChunkSize, "icon chunk");
}

}  // namespace

RmpContents InspectRmp(const std::vector<uint8_t>& file) {
  RmpContents out;
  // The container's Checker has base 0, which TextField's indexing needs.
  const Checker c(file, "container", 0, file.size());
  out.members = ReadDirectory(c, file);
  const auto [info, layers] = CheckMemberNames(c, out.members);
  CheckIniAndChunk(file, out.members, layers);
  for (int j = 1; j <= info; ++j) {
    const RmpMember& m = out.members[size_t(j)];
    (m.extension == "msf" ? out.mapInfo : out.copyright) = TextLines(file, m);
  }
  // Layer k's index and tile data sit at info + 2k - 1 and info + 2k.
  for (int k = 1; k <= layers; ++k)
    out.layers.push_back(
        CheckLayer(file, out.members[size_t(info + 2 * k - 1)], out.members[size_t(info + 2 * k)]));
  return out;
}

}  // namespace karovel::tools
