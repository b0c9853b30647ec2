// Autodesk Animator pictures and cels: a 32-byte little-endian header (magic 0x9119), a 256-colour
// palette of 6-bit VGA levels, then one byte a pixel, rows top-down.
#include <algorithm>
#include <cstring>

#include "base/byte_reader.h"
#include "image/decoders.h"
#include "image/pixel_rows.h"

namespace karovel::image {

namespace {

constexpr uint16_t kMagic = 0x9119;
constexpr size_t kHeaderSize = 32;
constexpr size_t kPaletteSize = 768;

struct CelHeader {
  uint16_t width;
  uint16_t height;
  uint8_t depth;
  uint8_t compression;
};

// Reads the header and checks every field the decoder uses, and that the file holds every pixel:
// nullptr when all is sound, else what is wrong, naming the field.
const char* ReadHeader(const uint8_t* data, size_t size, uint64_t fileSize, CelHeader& h) {
  if (size < kHeaderSize + kPaletteSize) return "header and palette cut short";
  ByteReader reader(data, size);
  if (reader.U16LE() != kMagic) return "no signature";
  h.width = reader.U16LE();
  h.height = reader.U16LE();
  reader.Skip(4);  // placement on the screen
  h.depth = reader.U8();
  h.compression = reader.U8();
  if (h.width == 0) return "width: zero";
  if (h.height == 0) return "height: zero";
  if (h.depth != 8) return "depth: only 8 bits are read";
  if (h.compression != 0) return "compression: only uncompressed pictures are read";
  if (uint64_t(h.width) * h.height > fileSize - kHeaderSize - kPaletteSize) return "pixel data too short";
  return nullptr;
}

// Levels are 0 to 63; a palette with any larger value was written with full 8-bit levels.
Palette ReadPalette(const uint8_t* levels) {
  const bool sixBit = std::all_of(levels, levels + kPaletteSize, [](uint8_t v) { return v <= 63; });
  Palette palette;
  std::memcpy(palette.rgb, levels, kPaletteSize);
  if (sixBit)
    for (auto& entry : palette.rgb)
      for (uint8_t& v : entry) v = uint8_t((v << 2) | (v >> 4));
  return palette;
}

}  // namespace

bool IsCel(const uint8_t* head, size_t headSize, uint64_t fileSize) {
  CelHeader h;
  return ReadHeader(head, headSize, fileSize, h) == nullptr;
}

void DecodeCel(const DecodeInput& input, WorkingBitmap& out, const RowProgress& progress) {
  CelHeader h;
  if (const char* fault = ReadHeader(input.data, input.size, input.size, h))
    throw DecodeError(std::string("Autodesk: ") + fault);
  ByteReader reader(input.data, input.size);
  reader.Seek(kHeaderSize);
  const Palette palette = ReadPalette(reader.Take(kPaletteSize));
  if (!AllocateBitmap(out, h.width, h.height)) throw DecodeError("Autodesk: image too large");

  RowProgressReporter reporter(progress, h.height);
  for (int32_t y = 0; y < h.height; ++y) {
    IndexedToRgb(reader.Take(h.width), h.width, palette, out.Row(y));
    reporter.Row(y + 1);
  }
}

}  // namespace karovel::image
