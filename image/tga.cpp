// Truevision TGA: colour-mapped, true colour and gray, uncompressed or run-length encoded, any origin.
// The format has no signature, so the content test accepts only headers whose every field is plausible
// and whose data could hold the picture; it runs first of all content tests.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/byte_reader.h"
#include "image/decoders.h"
#include "image/pixel_rows.h"

namespace karovel::image {

namespace {

struct TgaHeader {
  uint8_t idLength;
  uint8_t colorMapType;
  uint8_t imageType;
  uint16_t colorMapFirst;
  uint16_t colorMapLength;
  uint8_t colorMapEntryBits;
  uint16_t width;
  uint16_t height;
  uint8_t pixelBits;
  uint8_t descriptor;
};

constexpr size_t kHeaderSize = 18;

bool IsEntrySize(uint8_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }
bool Compressed(const TgaHeader& h) { return h.imageType >= 9; }
size_t BytesPerPixel(uint8_t bits) { return (bits + 7) / 8u; }
size_t ColorMapBytes(const TgaHeader& h) {
  return h.colorMapType ? size_t(h.colorMapLength) * BytesPerPixel(h.colorMapEntryBits) : 0;
}

// The fewest bytes of pixel data that can describe the picture: every pixel stored, or for run-length
// data one run packet (a count byte and a pixel) for every 128 pixels.
uint64_t MinimumPixelBytes(const TgaHeader& h) {
  uint64_t pixels = uint64_t(h.width) * h.height;
  uint64_t pixelBytes = BytesPerPixel(h.pixelBits);
  return Compressed(h) ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
}

// The colour map fields; nullptr when they agree with each other.
const char* ColourMapFault(const TgaHeader& h) {
  if (h.colorMapType > 1) return "colour map type not 0 or 1";
  if (h.colorMapType == 0) {
    if (h.colorMapLength != 0) return "colour map length without a colour map";
    if (h.colorMapEntryBits != 0 && !IsEntrySize(h.colorMapEntryBits))
      return "colour map entry size not 15, 16, 24 or 32";
    return nullptr;
  }
  if (h.colorMapLength == 0) return "colour map length: zero";
  if (!IsEntrySize(h.colorMapEntryBits)) return "colour map entry size not 15, 16, 24 or 32";
  return nullptr;
}

// The pixel depth of each kind of image: 1 colour-mapped, 2 true colour, 3 gray.
const char* PixelDepthFault(const TgaHeader& h) {
  switch (h.imageType & 7) {
    case 1:
      if (h.colorMapType != 1) return "colour map type: a colour-mapped image without a map";
      return h.pixelBits == 8 ? nullptr : "pixel depth: colour-mapped images need 8";
    case 2:
      return IsEntrySize(h.pixelBits) ? nullptr : "pixel depth not 15, 16, 24 or 32";
    default:
      return h.pixelBits == 8 || h.pixelBits == 16 ? nullptr : "pixel depth: gray images need 8 or 16";
  }
}

// Reads the header and checks every field, the format having no signature, and that the file's size
// can back the picture: nullptr when all is sound, else what is wrong, naming the field.
const char* ReadHeader(ByteReader& reader, uint64_t fileSize, TgaHeader& h) {
  if (!reader.CanRead(kHeaderSize)) return "header cut short";
  h.idLength = reader.U8();
  h.colorMapType = reader.U8();
  h.imageType = reader.U8();
  h.colorMapFirst = reader.U16LE();
  h.colorMapLength = reader.U16LE();
  h.colorMapEntryBits = reader.U8();
  reader.Skip(4);  // x and y origin: positions on a screen, not used
  h.width = reader.U16LE();
  h.height = reader.U16LE();
  h.pixelBits = reader.U8();
  h.descriptor = reader.U8();
  const uint8_t kind = h.imageType & 7;
  if ((h.imageType != kind && h.imageType != kind + 8) || kind < 1 || kind > 3)
    return "image type not 1, 2, 3, 9, 10 or 11";
  if (h.width == 0) return "width: zero";
  if (h.height == 0) return "height: zero";
  if (h.descriptor & 0xC0) return "image descriptor: interleaved rows";  // long obsolete, never written
  if ((h.descriptor & 0x0F) > 8) return "image descriptor: more than 8 alpha bits";
  if (const char* fault = ColourMapFault(h)) return fault;
  if (const char* fault = PixelDepthFault(h)) return fault;
  const uint64_t before = kHeaderSize + uint64_t(h.idLength) + ColorMapBytes(h);
  if (before > fileSize || MinimumPixelBytes(h) > fileSize - before)
    return "data shorter than the header claims";
  return nullptr;
}

void TrueColour(const uint8_t* p, uint8_t bits, uint8_t* rgb) {
  if (bits <= 16) {
    unsigned v = p[0] | (p[1] << 8);
    unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    rgb[0] = uint8_t((r << 3) | (r >> 2));
    rgb[1] = uint8_t((g << 3) | (g >> 2));
    rgb[2] = uint8_t((b << 3) | (b >> 2));
  } else {
    rgb[0] = p[2];
    rgb[1] = p[1];
    rgb[2] = p[0];
  }
}

// The colour of each stored index: the map's entry index - first, black outside the map.
Palette ReadColourMap(const TgaHeader& h, ByteReader map) {
  Palette palette;
  const size_t entryBytes = BytesPerPixel(h.colorMapEntryBits);
  const uint8_t* entries = map.Take(map.Size());
  for (int stored = h.colorMapFirst; stored < 256 && stored - h.colorMapFirst < h.colorMapLength; ++stored)
    TrueColour(entries + size_t(stored - h.colorMapFirst) * entryBytes, h.colorMapEntryBits,
               palette.rgb[stored]);
  return palette;
}

// A row of stored pixels (little-endian, as the file has them) to RGB.
struct StoredPixels {
  size_t bytes;     // a pixel
  uint8_t bits;     // a pixel
  Palette palette;  // colour-mapped images
};
using RowConverter = void (*)(const uint8_t* stored, size_t width, const StoredPixels& pixels, uint8_t* rgb);

void MappedRow(const uint8_t* stored, size_t width, const StoredPixels& pixels, uint8_t* rgb) {
  IndexedToRgb(stored, width, pixels.palette, rgb);
}

void GrayRow(const uint8_t* stored, size_t width, const StoredPixels& pixels, uint8_t* rgb) {
  for (size_t x = 0; x < width; ++x)  // a second byte, if any, is alpha
    rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = stored[x * pixels.bytes];
}

void TrueColourRow(const uint8_t* stored, size_t width, const StoredPixels& pixels, uint8_t* rgb) {
  for (size_t x = 0; x < width; ++x) TrueColour(stored + x * pixels.bytes, pixels.bits, rgb + 3 * x);
}

RowConverter PickConverter(const TgaHeader& h) {
  switch (h.imageType & 7) {
    case 1:
      return MappedRow;
    case 3:
      return GrayRow;
    default:
      return TrueColourRow;
  }
}

// Pixels stored right to left: the row turned round in place.
void Mirror(uint8_t* rgb, size_t width) {
  for (size_t a = 0, b = width - 1; a < b; ++a, --b)
    std::swap_ranges(rgb + 3 * a, rgb + 3 * a + 3, rgb + 3 * b);
}

// Run-length packets may run on from one row into the next, so the state lives across rows.
class RleStream {
 public:
  RleStream(ByteReader& reader, size_t pixelBytes) : reader_(reader), pixelBytes_(pixelBytes) {}

  void Row(uint8_t* out, size_t pixels) {
    for (size_t x = 0; x < pixels;) {
      if (left_ == 0) {
        uint8_t head = reader_.U8();
        left_ = (head & 0x7F) + 1u;
        run_ = (head & 0x80) != 0;
        if (run_) std::memcpy(pixel_, reader_.Take(pixelBytes_), pixelBytes_);
      }
      size_t n = std::min(left_, pixels - x);
      if (run_) {
        for (size_t i = 0; i < n; ++i) std::memcpy(out + (x + i) * pixelBytes_, pixel_, pixelBytes_);
      } else {
        std::memcpy(out + x * pixelBytes_, reader_.Take(n * pixelBytes_), n * pixelBytes_);
      }
      x += n;
      left_ -= n;
    }
  }

 private:
  ByteReader& reader_;
  size_t pixelBytes_;
  size_t left_ = 0;
  bool run_ = false;
  uint8_t pixel_[4] = {};
};

}  // namespace

bool IsTga(const uint8_t* head, size_t headSize, uint64_t fileSize) {
  ByteReader reader(head, headSize);
  TgaHeader h;
  return ReadHeader(reader, fileSize, h) == nullptr;
}

void DecodeTga(const DecodeInput& input, WorkingBitmap& out, const RowProgress& progress) {
  ByteReader reader(input.data, input.size);
  TgaHeader h;
  if (const char* fault = ReadHeader(reader, input.size, h)) throw DecodeError(std::string("TGA: ") + fault);
  reader.Skip(h.idLength);
  StoredPixels pixels{BytesPerPixel(h.pixelBits), h.pixelBits, {}};
  if (h.colorMapType) pixels.palette = ReadColourMap(h, reader.Sub(ColorMapBytes(h)));

  if (!AllocateBitmap(out, h.width, h.height)) throw DecodeError("TGA: image too large");
  const RowConverter convert = PickConverter(h);
  const bool topDown = (h.descriptor & 0x20) != 0;
  const bool rightToLeft = (h.descriptor & 0x10) != 0;
  std::vector<uint8_t> stored(size_t(h.width) * pixels.bytes);
  RleStream rle(reader, pixels.bytes);
  RowProgressReporter reporter(progress, h.height);
  for (int32_t row = 0; row < h.height; ++row) {
    const uint8_t* src;
    if (Compressed(h)) {
      rle.Row(stored.data(), h.width);
      src = stored.data();
    } else {
      src = reader.Take(stored.size());
    }
    uint8_t* dst = out.Row(topDown ? row : h.height - 1 - row);
    convert(src, h.width, pixels, dst);
    if (rightToLeft) Mirror(dst, h.width);
    reporter.Row(row + 1);
  }
}

}  // namespace karovel::image
