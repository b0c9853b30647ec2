// Dr. Halo pictures: a 6-byte header (width, height, reserved) and per row a byte count followed by
// run-length data ending in a zero. The colours live in a palette file of the same name with the
// extension pal; without one (or with one we cannot read) the indices are shown as a gray ramp.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "base/byte_reader.h"
#include "base/file_io.h"
#include "image/decoders.h"
#include "image/pixel_rows.h"

namespace karovel::image {

namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kPaletteHeaderSize = 40;
constexpr size_t kPaletteBlock = 512;
constexpr uint8_t kPaletteVersion = 0xE3;

// The palette file beside the picture: same name, extension pal in either case.
std::optional<std::vector<uint8_t>> ReadPaletteFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::filesystem::path base(path);
  for (const char* extension : {".pal", ".PAL", ".Pal"}) {
    std::filesystem::path candidate = base;
    candidate.replace_extension(extension);
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) continue;
    try {
      return ReadWholeFile(candidate.string());
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

uint8_t Scale(uint16_t level, uint16_t maximum) {
  if (level >= maximum) return 255;
  return uint8_t((uint32_t(level) * 255 + maximum / 2) / maximum);
}

// A palette file: "AH", version, size, type, subtype, board, mode, highest index, the largest red,
// green and blue levels and a 20-byte name, then 16-bit red, green, blue triples. The triples come in
// 512-byte blocks and never straddle one. Writers disagree on the type byte (the original says 'P'), so
// the version (E3h in its low byte) identifies a palette as well as the type does. Returns the colours
// (unlisted ones black), or nothing when the file is not such a palette.
std::optional<Palette> ParsePalette(const std::vector<uint8_t>& file) {
  try {
    ByteReader reader(file.data(), file.size());
    if (reader.Text(2) != "AH") return std::nullopt;
    const uint8_t version = reader.U8();
    reader.Skip(1 + 2);  // the version's high byte, file size
    const uint8_t type = reader.U8();
    if (version != kPaletteVersion && type != 'P') return std::nullopt;
    reader.Skip(1 + 2 + 2);  // subtype, board, graphics mode
    const uint16_t highest = reader.U16LE();
    const uint16_t maxima[3] = {reader.U16LE(), reader.U16LE(), reader.U16LE()};
    if (maxima[0] == 0 || maxima[1] == 0 || maxima[2] == 0) return std::nullopt;
    reader.Seek(kPaletteHeaderSize);
    Palette palette;
    const size_t entries = std::min<size_t>(size_t(highest) + 1, 256);
    for (size_t i = 0; i < entries; ++i) {
      if (reader.Position() % kPaletteBlock > kPaletteBlock - 6)
        reader.Seek((reader.Position() / kPaletteBlock + 1) * kPaletteBlock);
      for (int c = 0; c < 3; ++c) palette.rgb[i][c] = Scale(reader.U16LE(), maxima[c]);
    }
    return palette;
  } catch (const ReadError&) {
    return std::nullopt;
  }
}

struct CutHeader {
  uint16_t width;
  uint16_t height;
};

// Reads the header and checks its fields: nullptr when they are sound, else what is wrong, naming the
// field.
const char* ReadHeader(ByteReader& reader, CutHeader& h) {
  if (!reader.CanRead(kHeaderSize)) return "header cut short";
  h.width = reader.U16LE();
  h.height = reader.U16LE();
  reader.Skip(2);  // reserved
  if (h.width == 0) return "width: zero";
  if (h.height == 0) return "height: zero";
  return nullptr;
}

// One row: a count byte with the high bit set repeats the next byte, a smaller non-zero count copies
// that many bytes, zero ends the row. Pixels beyond the width are dropped; a row that ends early
// leaves the rest at index 0.
void DecodeRow(ByteReader& reader, uint8_t* row, size_t width) {
  reader.Skip(2);  // the row's byte count; the zero at its end is what counts
  size_t x = 0;
  for (;;) {
    uint8_t count = reader.U8();
    if (count == 0) break;
    size_t n = count & 0x7F;
    if (count & 0x80) {
      uint8_t v = reader.U8();
      size_t keep = std::min(n, width - x);
      std::memset(row + x, v, keep);
      x += keep;
    } else {
      const uint8_t* src = reader.Take(n);
      size_t keep = std::min(n, width - x);
      std::memcpy(row + x, src, keep);
      x += keep;
    }
  }
  std::memset(row + x, 0, width - x);
}

}  // namespace

void DecodeCut(const DecodeInput& input, WorkingBitmap& out, const RowProgress& progress) {
  ByteReader reader(input.data, input.size);
  CutHeader h;
  if (const char* fault = ReadHeader(reader, h)) throw DecodeError(std::string("Dr. Halo: ") + fault);
  // A full row needs its count, a run (two bytes) for every 127 pixels and the closing zero.
  const uint64_t rowMinimum = 2 + (uint64_t(h.width) + 126) / 127 * 2 + 1;
  if (rowMinimum * h.height > input.size - kHeaderSize) throw DecodeError("Dr. Halo: data too short");

  std::vector<uint8_t> indices(size_t(h.width) * h.height);
  RowProgressReporter reporter(progress, int64_t(h.height) * 2);
  for (size_t y = 0; y < h.height; ++y) {
    DecodeRow(reader, indices.data() + y * h.width, h.width);
    reporter.Row(int64_t(y) + 1);
  }

  std::optional<Palette> palette;
  if (auto file = ReadPaletteFile(input.path)) palette = ParsePalette(*file);
  // Without one, the indices the picture uses spread over the whole gray range, so that a 16-colour
  // picture is not shown nearly black.
  if (!palette) palette = GrayRamp(*std::max_element(indices.begin(), indices.end()));

  if (!AllocateBitmap(out, h.width, h.height)) throw DecodeError("Dr. Halo: image too large");
  for (int32_t y = 0; y < h.height; ++y) {
    IndexedToRgb(indices.data() + size_t(y) * h.width, h.width, *palette, out.Row(y));
    reporter.Row(int64_t(h.height) + y + 1);
  }
}

}  // namespace karovel::image
