/*
 * Builds the fixed-size icon chunk once and hands out the same bytes on every call. MakeIconChunk
 * zero-fills IconChunkSize bytes, writes the header text at 0, the record count at 32 and a
 * directory of id and offset pairs from 36. It then lays each Records entry end to end from offset
 * 116: a 28-byte head followed by its image plane and its mask plane. WritePlanes fills each pair
 * of planes from hex text, a generated pattern or the program's name and credit.
 */
#include "rmp/icon_chunk.h"

#include <algorithm>
#include <string>

#include "base/byte_writer.h"

namespace karovel::rmp {

namespace {

// x and y are stored as unsigned 16-bit values, so -3 goes out as 0xFFFD; a row takes width ×
// bitsPerPixel / 8 bytes.
struct RecordLayout {
  uint32_t id;
  int16_t x, y;
  uint16_t width, height;
  uint8_t bitsPerPixel;
  const char* image;  // rows in hex, separated by spaces; nullptr: filled otherwise
  const char* mask;
};

// 0x100 holds the text area in its image plane and the first four mask rows; its mask is given from
// row 4 on.
const char* const Mask100 =
    "0000003F 0000003F 000000FF 000000FF 000000FF C00003FF FFFFCFFF FFFFFFFF "
    "FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF";

// Each 16×16 record at 2 bits per pixel has 4-byte rows, so its 16 groups of eight hex digits make
// a 64-byte plane; 0x107 at 24×24 has 6-byte rows of twelve digits, 144 bytes per plane.
const RecordLayout Records[] = {
    {0x100, -3, 2, 16, 16, 2, nullptr, nullptr},
    {0x101, -3, 2, 16, 16, 2,
     "00000000 00003000 00FFF000 0FFFF000 3FFFCC00 3FFFCC00 0FFFF000 00FFF000 "
     "00003000 00000000 00000000 00000000 00000000 00000000 00000000 00000000",
     "FF0003FF F00000FF C00000FF 000000FF 0000003F 0000003F 000000FF C00000FF "
     "F00000FF FF0003FF FFFFCFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"},
    {0x102, -3, -3, 16, 16, 2,
     "00000000 3FFF0000 3FFF0000 3FFF0000 3FFF0000 3FFF0000 3FFF0000 3FFF0000 "
     "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000",
     "00003FFF 00000FFF 00000FFF 00000FFF 00000FFF 00000FFF 00000FFF 00000FFF "
     "00003FFF C000FFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"},
    {0x103, -2, -3, 16, 16, 2,
     "00000000 003C0000 00CC0000 030C0000 0C0C0000 300C0000 0C0C0000 030C0000 "
     "00CC0000 003C0000 00000000 00000000 00000000 00000000 00000000 00000000",
     "FF00FFFF FC003FFF F0003FFF C0003FFF 00003FFF 00003FFF 00003FFF C0003FFF "
     "F0003FFF FC003FFF FF00FFFF FFC3FFFF FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"},
    {0x104, -6, -6, 16, 16, 2,
     "00000000 3C000000 3FC00000 0CF00000 0F0C0000 0303C000 00C03000 00300F00 "
     "003000C0 000C0030 00030030 00030030 0000C0C0 00003F00 00000000 00000000",
     "003FFFFF 000FFFFF 0003FFFF 00003FFF 00000FFF C00000FF F000003F FC00000F "
     "FC000003 FF000000 FFC00000 FFC00000 FFF00003 FFFC000F FFFF003F FFFFC0FF"},
    {0x105, -6, -6, 16, 16, 2,
     "00000000 3C000000 3FC00000 0FF00000 0FFC0000 03FFC000 00FFF000 003FFF00 "
     "003FFFC0 000FFFF0 0003FFF0 0003FFF0 0000FFC0 00003F00 00000000 00000000",
     "003FFFFF 000FFFFF 0003FFFF 00003FFF 00000FFF C00000FF F000003F FC00000F "
     "FC000003 FF000000 FFC00000 FFC00000 FFF00003 FFFC000F FFFF003F FFFFC0FF"},
    {0x106, 6, -6, 16, 16, 2,
     "00000000 3FFC0000 0003C000 3FF03C00 000F0300 3FC0F300 003C30C0 3F030CC0 "
     "00F0CC30 3F0CC330 00CC3330 00333330 00333330 00333330 00000000 00000000",
     "00003FFF 000003FF 000000FF 0000003F 0000000F 0000000F 00000003 00000003 "
     "00000000 00000000 00000000 C0000000 FC000000 FC000000 FF000003 FFCCCCCF"},
    {0x107, -4, -4, 24, 24, 2,
     "000000000000 0000C0000000 0000C0000000 0300C0300000 00C0C0C00000 0033F3000000 "
     "000C0C000000 003003000000 3FF003FF0000 003003000000 000C0C000000 0033F3000000 "
     "00C0C0C00000 0300C0300000 0000C0000000 0000C0000000 000000000000 000000000000 "
     "000000000000 000000000000 000000000000 000000000000 000000000000 000000000000",
     "FFFC0FFFFFFF FCF003CFFFFF F0300303FFFF C0000000FFFF F0000003FFFF FC00000FFFFF "
     "C0000000FFFF 000000003FFF 0000C0000FFF 000000003FFF C0000000FFFF FC00000FFFFF "
     "F0000003FFFF C0000000FFFF F0300303FFFF FCF003CFFFFF FFFC0FFFFFFF FFFF3FFFFFFF "
     "FFFFFFFFFFFF FFFFFFFFFFFF FFFFFFFFFFFF FFFFFFFFFFFF FFFFFFFFFFFF FFFFFFFFFFFF"},
    {0x7FFFFFF0, 0, 0, 1, 64, 8, nullptr, nullptr},
    {0x7FFFFFF1, 0, 0, 1, 24, 8, nullptr, nullptr},
};

const char* const Header = "Icon file version 1.0.0";
const char* const ProgramName = "Karovel";
const char* const Credit = "Raster maps from pictures";

// Writes hex digit pairs at an offset, spaces skipped.
void PutHexAt(ByteWriter& out, size_t at, const char* hex) {
  size_t n = 0;
  // Only digits and upper-case A to F are read right, and each pair must stand together, since the
  // loop takes p[0] and p[1] and then steps past the second.
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  for (const char* p = hex; *p; ++p) {
    if (*p == ' ') continue;
    out.PutU8At(at + n++, uint8_t(digit(p[0]) << 4 | digit(p[1])));
    ++p;
  }
}

void PutTextAt(ByteWriter& out, size_t at, const std::string& text) {
  out.PutBytesAt(at, text.data(), text.size());
}

void FillAt(ByteWriter& out, size_t at, size_t n, uint8_t v) {
  for (size_t i = 0; i < n; ++i) out.PutU8At(at + i, v);
}

// Name and credit fields: 6 spaces, the text, spaces up to the field's width.
std::string SpaceField(const std::string& text, size_t width) {
  // A text longer than width minus 6 is cut off by the resize; "Karovel" fills 13 of its 27 bytes
  // and 14 spaces follow.
  std::string field = "      " + text;
  field.resize(width, ' ');
  return field;
}

// The record's image and mask planes.
void WritePlanes(ByteWriter& w, const RecordLayout& rec, size_t image, size_t mask, size_t plane) {
  if (rec.image) {
    PutHexAt(w, image, rec.image);
    PutHexAt(w, mask, rec.mask);
  } else if (rec.bitsPerPixel == 8) {
    // Data records: the image plane stays zero; the mask is 0x00 at every seventh byte.
    for (size_t i = 0; i < plane; ++i) w.PutU8At(mask + i, i % 7 == 0 ? 0x00 : 0xFF);
  } else {
    // The text area: the whole image plane and the first four mask rows.
    FillAt(w, image, 10, 0xFF);
    // The text area's 80 bytes (image to image + 79) run past the 64-byte image plane into mask
    // rows 0 to 3, which is why Mask100 starts at mask + 16 and its twelve groups fill rows 4 to
    // 15.
    PutTextAt(w, image + 10, SpaceField(ProgramName, 27));
    FillAt(w, image + 37, 5, 0xFF);
    PutTextAt(w, image + 42, SpaceField(Credit, 37));
    w.PutU8At(image + 79, 0xFF);
    PutHexAt(w, mask + 16, Mask100);
  }
}

std::array<uint8_t, IconChunkSize> MakeIconChunk() {
  ByteWriter w;
  // Bytes the records do not reach stay zero.
  w.ZeroFillTo(IconChunkSize);
  PutTextAt(w, 0, Header);
  const size_t count = sizeof Records / sizeof Records[0];
  w.PutU32At(32, uint32_t(count));
  // Records start after the directory: 36 + 8 × 10 entries = 116.
  size_t position = 116;
  for (size_t r = 0; r < count; ++r) {
    const RecordLayout& rec = Records[r];
    const size_t rowBytes = size_t(rec.width) * rec.bitsPerPixel / 8;
    const size_t plane = rowBytes * rec.height;
    // For the first record at 116, the head takes 28 bytes, so image = 144 and mask = 208, and the
    // next record starts at 272.
    const size_t image = position + 28, mask = image + plane;
    w.PutU32At(36 + 8 * r, rec.id);
    w.PutU32At(40 + 8 * r, uint32_t(position));
    w.PutU32At(position, rec.id);
    w.PutU16At(position + 4, uint16_t(rec.x));
    w.PutU16At(position + 6, uint16_t(rec.y));
    w.PutU32At(position + 8, uint32_t(image));
    w.PutU32At(position + 12, uint32_t(mask));
    w.PutU32At(position + 16, 0xFFFFFFFFu);
    w.PutU16At(position + 20, rec.width);
    w.PutU16At(position + 22, rec.height);
    w.PutU8At(position + 24, 4);
    w.PutU8At(position + 25, rec.bitsPerPixel);
    WritePlanes(w, rec, image, mask, plane);
    position = mask + plane;
  }
  // The writer's bytes go into an array of the declared size, which is what callers receive.
  std::array<uint8_t, IconChunkSize> bytes{};
  std::copy(w.Bytes().begin(), w.Bytes().end(), bytes.begin());
  return bytes;
}

}  // namespace

// Built on the first call; the static local is initialised once even with concurrent callers, and
// every call returns a reference to the same array.
const std::array<uint8_t, IconChunkSize>& IconChunk() {
  static const std::array<uint8_t, IconChunkSize> chunk = MakeIconChunk();
  return chunk;
}

}  // namespace karovel::rmp
