/*
 * Writes a PCX file of one PcxSpec variant: a 128-byte header with a 16-colour palette, then
 * run-length encoded scanlines. For 8-bit single-plane files with vgaPalette, a 256-colour palette
 * follows after the 0x0C marker. Scanline lays out one line's planes, and AppendRle encodes them.
 * With runsCrossLines, all lines are gathered first and encoded as one stream, so a run may
 * continue past a line's end.
 */
#include <vector>

#include "tests/support/family_writers.h"

namespace karovel::testing {

namespace {

void HeaderColour(int i, uint8_t* rgb) {
  rgb[0] = uint8_t(i * 16);
  rgb[1] = uint8_t(250 - i * 10);
  rgb[2] = uint8_t(i * i);
}
void VgaColour(int i, uint8_t* rgb) {
  rgb[0] = uint8_t(255 - i);
  rgb[1] = uint8_t(i * 3);
  rgb[2] = uint8_t(i / 2 + 7);
}

// A run's count sits in the low six bits of 0xC0 | run, hence the cap of 63. A lone byte of 0xC0
// or more must still be written as a count of one, or it would be read as a count. Example:
// {5,5,5,0xC8} gives C3 05 C1 C8.
void AppendRle(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < bytes.size();) {
    size_t run = 1;
    while (i + run < bytes.size() && run < 63 && bytes[i + run] == bytes[i]) ++run;
    if (run > 1 || bytes[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(bytes[i]);
    i += run;
  }
}

// One scanline, blocky so that it makes runs: 8-bit planes hold a picture's red, green and blue (and a
// constant fourth plane); otherwise a pattern of indices, one a byte, packed into bytes, or spread over
// 1-bit planes (plane p holding bit p).
std::vector<uint8_t> Scanline(const PcxSpec& spec, const RgbImage& picture, int bpl, int y) {
  // Planes lie one after another, each bpl bytes long. Padding bytes past the width stay 0.
  std::vector<uint8_t> line(size_t(bpl) * spec.planes, 0);
  const unsigned colours = 1u << (spec.bits * spec.planes);
  for (int x = 0; x < spec.width; ++x) {
    if (spec.bits == 8 && spec.planes >= 3) {
      for (int p = 0; p < spec.planes; ++p)
        line[size_t(p) * bpl + x] = p < 3 ? picture.At(x / 3, y)[p] : 0x55;
      continue;
    }
    // The index changes every four columns and shifts by 3 per row. This gives runs, and 1-bit
    // planes get varied bits.
    const unsigned index = unsigned(x / 4 + y * 3) % colours;
    if (spec.bits == 8) {
      line[x] = uint8_t(index);
    } else if (spec.planes > 1) {
      for (int p = 0; p < spec.planes; ++p)
        if ((index >> p) & 1) line[size_t(p) * bpl + x / 8] |= uint8_t(0x80 >> (x % 8));
    } else {
      const int perByte = 8 / spec.bits;
      // Pixels are packed from the high bits down. Example: bits 2, x = 1 gives perByte 4 and a
      // shift of 8 - 2 * 2 = 4.
      line[x / perByte] |= uint8_t(index << (8 - spec.bits * (x % perByte + 1)));
    }
  }
  return line;
}

}  // namespace

std::vector<uint8_t> EncodePcx(const PcxSpec& spec) {
  const RgbImage picture = PatternImage(spec.width, spec.height, 9);
  // Bytes per plane line, rounded up to an even count. Example: width 37 at 1 bit gives 5, then 6.
  int bpl = (spec.width * spec.bits + 7) / 8;
  bpl += bpl % 2;
  std::vector<uint8_t> f(128, 0);
  f[0] = 0x0A, f[1] = spec.version, f[2] = 1, f[3] = spec.bits;
  // The header stores the last column and row (inclusive), hence width - 1 and height - 1.
  f[8] = uint8_t(spec.width - 1), f[9] = uint8_t((spec.width - 1) >> 8);
  f[10] = uint8_t(spec.height - 1), f[11] = uint8_t((spec.height - 1) >> 8);
  for (int i = 0; i < 16; ++i) HeaderColour(i, &f[16 + 3 * i]);
  f[65] = spec.planes, f[66] = uint8_t(bpl), f[67] = uint8_t(bpl >> 8), f[68] = 1;

  std::vector<uint8_t> all;
  for (int y = 0; y < spec.height; ++y) {
    const std::vector<uint8_t> line = Scanline(spec, picture, bpl, y);
    if (spec.runsCrossLines)
      all.insert(all.end(), line.begin(), line.end());
    else
      AppendRle(line, f);
  }
  // When runs stay within lines, all is empty and this appends nothing.
  AppendRle(all, f);
  if (spec.bits == 8 && spec.planes == 1 && spec.vgaPalette) {
    f.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
      uint8_t rgb[3];
      VgaColour(i, rgb);
      f.insert(f.end(), rgb, rgb + 3);
    }
  }
  return f;
}

}  // namespace karovel::testing
