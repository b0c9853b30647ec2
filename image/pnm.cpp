// Portable bitmap, graymap and pixmap: P1/P2/P3 as text, P4/P5/P6 binary; maxval up to 65535.
#include <cctype>
#include <optional>

#include "base/byte_reader.h"
#include "image/decoders.h"

namespace karovel::image {

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Header and text samples: whitespace and comments (from '#' to the end of the line) separate numbers.
class PnmText {
 public:
  explicit PnmText(ByteReader& reader) : r_(reader) {}

  void SkipSeparators() {
    while (!r_.AtEnd()) {
      uint8_t c = r_.U8At(r_.Position());
      if (IsSpace(c)) {
        r_.Skip(1);
      } else if (c == '#') {
        while (!r_.AtEnd() && r_.U8() != '\n') {
        }
      } else {
        return;
      }
    }
  }

  // A decimal number of at most 'limit'; nothing for no digits or a larger value (which is refused
  // before it could wrap).
  std::optional<uint32_t> Number(uint32_t limit) {
    SkipSeparators();
    uint64_t v = 0;
    int digits = 0;
    while (!r_.AtEnd() && std::isdigit(r_.U8At(r_.Position()))) {
      v = v * 10 + (r_.U8() - '0');
      if (v > limit) return std::nullopt;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<uint32_t>(v);
  }

  // One P2 or P3 sample.
  uint32_t Sample() {
    const std::optional<uint32_t> v = Number(65535);
    if (!v) throw DecodeError("PNM: sample not a number up to 65535");
    return *v;
  }

  // One P1 pixel: '0' or '1', separators optional.
  bool Bit() {
    SkipSeparators();
    uint8_t c = r_.U8();
    if (c != '0' && c != '1') throw DecodeError("PNM: bad bit");
    return c == '1';
  }

 private:
  ByteReader& r_;
};

struct PnmHeader {
  int kind = 0;  // the digit of P1 to P6
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t maxval = 1;
  int channels = 1;
  int sampleBytes = 1;
  uint64_t rowBytes = 0;  // a row of binary data

  bool Binary() const { return kind >= 4; }
};

// Reads the header and checks every field the decoder uses: nullptr when all are sound, else what is
// wrong, naming the field. The reader ends where the samples begin.
const char* ReadHeader(ByteReader& r, PnmHeader& h) {
  if (!IsPnm(r.Data(), r.Size(), r.Size())) return "no signature";
  h.kind = r.Data()[1] - '0';
  r.Skip(2);
  const bool bits = h.kind == 1 || h.kind == 4;
  h.channels = (h.kind == 3 || h.kind == 6) ? 3 : 1;
  PnmText text(r);
  const std::optional<uint32_t> width = text.Number(INT32_MAX), height = text.Number(INT32_MAX);
  if (!width || *width == 0) return "width: not a number from 1 to 2147483647";
  if (!height || *height == 0) return "height: not a number from 1 to 2147483647";
  const std::optional<uint32_t> maxval = bits ? 1 : text.Number(65535);
  if (!maxval || *maxval == 0) return "maxval: not a number from 1 to 65535";
  h.width = *width, h.height = *height, h.maxval = *maxval;
  // Binary data starts after exactly one whitespace byte.
  if (h.Binary() && (r.AtEnd() || !IsSpace(r.U8()))) return "no whitespace after the header";
  h.sampleBytes = h.maxval > 255 ? 2 : 1;
  h.rowBytes = h.kind == 4 ? (uint64_t(h.width) + 7) / 8 : uint64_t(h.width) * h.channels * h.sampleBytes;
  return nullptr;
}

uint8_t Scale(uint32_t v, uint32_t maxval) {
  if (v >= maxval) return 255;
  return static_cast<uint8_t>((uint64_t(v) * 255 + maxval / 2) / maxval);
}

// One row of the picture to RGB.
using RowDecoder = void (*)(ByteReader& r, PnmText& text, const PnmHeader& h, uint8_t* rgb);

void SetGray(uint8_t* rgb, uint32_t x, uint8_t v) { rgb[x * 3] = rgb[x * 3 + 1] = rgb[x * 3 + 2] = v; }

void BinaryBits(ByteReader& r, PnmText&, const PnmHeader& h, uint8_t* rgb) {
  const uint8_t* src = r.Take(static_cast<size_t>(h.rowBytes));
  for (uint32_t x = 0; x < h.width; ++x)
    SetGray(rgb, x, (src[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255);  // 1 is black
}

void TextBits(ByteReader&, PnmText& text, const PnmHeader& h, uint8_t* rgb) {
  for (uint32_t x = 0; x < h.width; ++x) SetGray(rgb, x, text.Bit() ? 0 : 255);
}

void TextSamples(ByteReader&, PnmText& text, const PnmHeader& h, uint8_t* rgb) {
  for (uint32_t x = 0; x < h.width; ++x) {
    uint8_t* dst = rgb + size_t(x) * 3;
    for (int c = 0; c < h.channels; ++c) dst[c] = Scale(text.Sample(), h.maxval);
    if (h.channels == 1) dst[1] = dst[2] = dst[0];
  }
}

// Samples of one or two bytes, the high byte first.
template <int Bytes>
void BinarySamples(ByteReader& r, PnmText&, const PnmHeader& h, uint8_t* rgb) {
  const uint8_t* src = r.Take(static_cast<size_t>(h.rowBytes));
  for (uint32_t x = 0; x < h.width; ++x) {
    uint8_t* dst = rgb + size_t(x) * 3;
    for (int c = 0; c < h.channels; ++c, src += Bytes)
      dst[c] = Scale(Bytes == 2 ? (uint32_t(src[0]) << 8) | src[1] : src[0], h.maxval);
    if (h.channels == 1) dst[1] = dst[2] = dst[0];
  }
}

RowDecoder PickRowDecoder(const PnmHeader& h) {
  if (h.kind == 1) return TextBits;
  if (h.kind == 4) return BinaryBits;
  if (!h.Binary()) return TextSamples;
  return h.sampleBytes == 2 ? BinarySamples<2> : BinarySamples<1>;
}

}  // namespace

bool IsPnm(const uint8_t* data, size_t size, uint64_t) {
  return size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' && IsSpace(data[2]);
}

void DecodePnm(const DecodeInput& input, WorkingBitmap& out, const RowProgress& progress) {
  ByteReader r(input.data, input.size);
  PnmHeader h;
  if (const char* fault = ReadHeader(r, h)) throw DecodeError(std::string("PNM: ") + fault);
  // Every text sample takes at least one byte; binary rows are all there or the file is refused.
  const uint64_t samples = uint64_t(h.width) * h.height * h.channels;
  if (h.Binary() ? h.rowBytes * h.height > r.Remaining() : samples > r.Remaining())
    throw DecodeError("PNM: data shorter than the header claims");
  if (!AllocateBitmap(out, h.width, h.height)) throw DecodeError("PNM: picture too large");

  const RowDecoder decode = PickRowDecoder(h);
  PnmText text(r);
  RowProgressReporter report(progress, h.height);
  for (uint32_t y = 0; y < h.height; ++y) {
    decode(r, text, h, out.Row(static_cast<int32_t>(y)));
    report.Row(y + 1);
  }
}

}  // namespace karovel::image
