// ZSoft PCX: run-length encoded scanlines of one or more bit planes; the palette is in the header (up to
// 16 colours) or, for 256 colours, after a 0x0C marker at the end of the file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/byte_reader.h"
#include "image/decoders.h"
#include "image/pixel_rows.h"

namespace karovel::image {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kVgaPaletteSize = 769;  // marker byte and 256 RGB triples

struct PcxHeader {
  uint8_t version;
  uint8_t bitsPerPixel;  // per plane
  int32_t width;
  int32_t height;
  uint8_t planes;
  uint16_t bytesPerLine;     // per plane, padding included
  const uint8_t* palette16;  // 48 bytes inside the header
};

bool KnownLayout(const PcxHeader& h) {
  return (h.bitsPerPixel == 1 && h.planes >= 1 && h.planes <= 4) ||
         ((h.bitsPerPixel == 2 || h.bitsPerPixel == 4) && h.planes == 1) ||
         (h.bitsPerPixel == 8 && (h.planes == 1 || h.planes == 3 || h.planes == 4));
}

// Reads the header and checks every field the decoder uses: nullptr when all are sound, else what is
// wrong, naming the field.
const char* ReadHeader(const uint8_t* data, size_t size, PcxHeader& h) {
  if (size < kHeaderSize) return "header cut short";
  ByteReader reader(data, size);
  if (reader.U8() != 0x0A) return "no signature";
  h.version = reader.U8();
  const uint8_t encoding = reader.U8();
  h.bitsPerPixel = reader.U8();
  const int32_t xMin = reader.U16LE(), yMin = reader.U16LE(), xMax = reader.U16LE(), yMax = reader.U16LE();
  h.width = xMax - xMin + 1;
  h.height = yMax - yMin + 1;
  reader.Skip(4);  // resolution
  h.palette16 = reader.Take(48);
  reader.Skip(1);
  h.planes = reader.U8();
  h.bytesPerLine = reader.U16LE();
  if (h.version != 0 && (h.version < 2 || h.version > 5)) return "version not 0, 2, 3, 4 or 5";
  if (encoding != 1) return "encoding not run-length";
  if (h.width <= 0) return "window: Xmax below Xmin";
  if (h.height <= 0) return "window: Ymax below Ymin";
  if (!KnownLayout(h)) return "bits per pixel and planes: no such layout";
  if (h.bytesPerLine == 0 || uint64_t(h.bytesPerLine) * 8 < uint64_t(h.width) * h.bitsPerPixel)
    return "bytes per line: too few for the width";
  return nullptr;
}

// The palette of the first PCX versions, which carried none in the header.
constexpr uint8_t kEgaPalette[48] = {0,   0,  0,  0,   0,  170, 0,   170, 0,  0,   170, 170,
                                     170, 0,  0,  170, 0,  170, 170, 85,  0,  170, 170, 170,
                                     85,  85, 85, 85,  85, 255, 85,  255, 85, 85,  255, 255,
                                     255, 85, 85, 255, 85, 255, 255, 255, 85, 255, 255, 255};

// Decodes the run-length stream one scanline at a time. A run may carry on into the next scanline
// (some writers do that); it is clipped to the line and the rest kept for the next one.
class RleLines {
 public:
  explicit RleLines(ByteReader reader) : reader_(reader) {}
  void Line(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n;) {
      if (pending_ == 0) {
        uint8_t b = reader_.U8();
        if ((b & 0xC0) == 0xC0) {
          pending_ = b & 0x3F;
          value_ = reader_.U8();
          continue;  // a count of zero is legal and yields nothing
        }
        out[i++] = b;
        continue;
      }
      size_t take = std::min(pending_, n - i);
      std::memset(out + i, value_, take);
      i += take;
      pending_ -= take;
    }
  }

 private:
  ByteReader reader_;
  size_t pending_ = 0;
  uint8_t value_ = 0;
};

// The colours the indices stand for: 256 colours after the 0x0C marker at the end of the file (its
// absence: gray levels), 16 in the header (or the EGA colours before version 3 had them), or black and
// white for one bit in one plane. dataEnd is where the run-length data ends.
Palette ReadPalette(const PcxHeader& h, const uint8_t* data, size_t size, size_t& dataEnd) {
  dataEnd = size;
  Palette palette;
  if (h.bitsPerPixel == 8 && h.planes == 1) {
    if (size < kHeaderSize + kVgaPaletteSize || data[size - kVgaPaletteSize] != 0x0C) return GrayRamp();
    dataEnd = size - kVgaPaletteSize;
    std::memcpy(palette.rgb, data + dataEnd + 1, sizeof palette.rgb);
  } else if (h.bitsPerPixel == 1 && h.planes == 1) {
    std::memset(palette.rgb[1], 255, 3);
  } else if (h.bitsPerPixel < 8) {
    std::memcpy(palette.rgb, h.version == 3 ? kEgaPalette : h.palette16, 48);
  }
  return palette;
}

// One scanline (its planes bytesPerLine apart) to RGB; indices has room for one a pixel.
using RowConverter = void (*)(const PcxHeader& h, const Palette& palette, const uint8_t* line,
                              uint8_t* indices, uint8_t* rgb);

void TrueColour(const PcxHeader& h, const Palette&, const uint8_t* line, uint8_t*, uint8_t* rgb) {
  const size_t bpl = h.bytesPerLine;
  PlanesToRgb(line, line + bpl, line + 2 * bpl, size_t(h.width), rgb);  // a fourth plane is alpha
}

void ByteIndices(const PcxHeader& h, const Palette& palette, const uint8_t* line, uint8_t*, uint8_t* rgb) {
  IndexedToRgb(line, size_t(h.width), palette, rgb);
}

void PackedIndices(const PcxHeader& h, const Palette& palette, const uint8_t* line, uint8_t* indices,
                   uint8_t* rgb) {
  UnpackIndices(line, h.bitsPerPixel, size_t(h.width), indices);
  IndexedToRgb(indices, size_t(h.width), palette, rgb);
}

// One bit a plane, plane p giving bit p of the index.
void PlanarIndices(const PcxHeader& h, const Palette& palette, const uint8_t* line, uint8_t* indices,
                   uint8_t* rgb) {
  for (size_t x = 0; x < size_t(h.width); ++x) {
    unsigned index = 0;
    for (unsigned p = 0; p < h.planes; ++p)
      index |= ((line[p * size_t(h.bytesPerLine) + x / 8] >> (7 - x % 8)) & 1u) << p;
    indices[x] = uint8_t(index);
  }
  IndexedToRgb(indices, size_t(h.width), palette, rgb);
}

RowConverter PickConverter(const PcxHeader& h) {
  if (h.bitsPerPixel == 8) return h.planes == 1 ? ByteIndices : TrueColour;
  return h.planes == 1 ? PackedIndices : PlanarIndices;
}

}  // namespace

bool IsPcx(const uint8_t* data, size_t size, uint64_t) {
  PcxHeader h;
  return size > kHeaderSize && data[0] == 0x0A && ReadHeader(data, size, h) == nullptr;
}

void DecodePcx(const DecodeInput& input, WorkingBitmap& out, const RowProgress& progress) {
  PcxHeader h;
  if (const char* fault = ReadHeader(input.data, input.size, h))
    throw DecodeError(std::string("PCX: ") + fault);
  size_t dataEnd;
  const Palette palette = ReadPalette(h, input.data, input.size, dataEnd);

  // Every stored byte costs at least 2/63 of a byte of encoded data.
  const size_t lineBytes = size_t(h.bytesPerLine) * h.planes;
  uint64_t stored = uint64_t(lineBytes) * uint64_t(h.height);
  if ((stored + 62) / 63 * 2 > dataEnd - kHeaderSize) throw DecodeError("PCX: data shorter than the picture");
  if (!AllocateBitmap(out, h.width, h.height)) throw DecodeError("PCX: image too large");

  ByteReader reader(input.data, dataEnd);
  reader.Seek(kHeaderSize);
  RleLines rle(reader);
  const RowConverter convert = PickConverter(h);
  std::vector<uint8_t> line(lineBytes), indices(size_t(h.width));
  RowProgressReporter reporter(progress, h.height);
  for (int32_t y = 0; y < h.height; ++y) {
    rle.Line(line.data(), line.size());
    convert(h, palette, line.data(), indices.data(), out.Row(y));
    reporter.Row(y + 1);
  }
}

}  // namespace karovel::image
