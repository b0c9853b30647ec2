// Photoshop: the merged composite image at the end of the file, raw or PackBits, 1, 8 or 16 bits.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/byte_reader.h"
#include "image/decoders.h"
#include "image/pixel_rows.h"

namespace karovel::image {

namespace {

enum Mode : uint16_t { Bitmap = 0, Gray = 1, Indexed = 2, Rgb = 3, Cmyk = 4, Duotone = 8 };

constexpr uint32_t kMaxSide = 30000;

struct PsdHeader {
  uint16_t channels;
  uint32_t height;
  uint32_t width;
  uint16_t depth;  // bits a sample
  uint16_t mode;
  int shown;  // the channels we read: 1, 3 (RGB) or 4 (CMYK)
};

// The channels a colour mode shows; 0 for modes we cannot show.
int ShownChannels(uint16_t mode) {
  switch (mode) {
    case Bitmap:
    case Gray:
    case Duotone:  // the first channel is the gray image; the ink curves are not applied
    case Indexed:
      return 1;
    case Rgb:
      return 3;
    case Cmyk:
      return 4;
    default:
      return 0;
  }
}

// Reads the header and checks every field the decoder uses: nullptr when all are sound, else what is
// wrong, naming the field. A header cut short throws ReadError.
const char* ReadHeader(ByteReader& r, PsdHeader& h) {
  if (!IsPsd(r.Data(), r.Size(), r.Size())) return "no signature";
  r.Skip(6 + 6);  // signature, version, reserved
  h.channels = r.U16BE();
  h.height = r.U32BE();
  h.width = r.U32BE();
  h.depth = r.U16BE();
  h.mode = r.U16BE();
  h.shown = ShownChannels(h.mode);
  if (h.channels < 1 || h.channels > 56) return "channels: not 1 to 56";
  if (h.width < 1 || h.width > kMaxSide) return "width: not 1 to 30000";
  if (h.height < 1 || h.height > kMaxSide) return "height: not 1 to 30000";
  if (h.shown == 0) return "colour mode not supported";
  if (h.mode == Bitmap && h.depth != 1) return "depth: bitmap mode needs 1 bit";
  if (h.mode != Bitmap && h.depth != 8 && h.depth != 16) return "depth: not 8 or 16 bits";
  if (h.mode == Indexed && h.depth != 8) return "depth: indexed colour needs 8 bits";
  if (h.channels < h.shown) return "channels: fewer than the colour mode needs";
  return nullptr;
}

// The colour table of indexed pictures: 256 reds, then 256 greens, then 256 blues.
Palette ReadPalette(const PsdHeader& h, ByteReader colourData) {
  Palette palette;
  if (h.mode != Indexed) return palette;
  if (colourData.Size() < 768) throw DecodeError("PSD: colour table missing");
  const uint8_t* t = colourData.Take(768);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) palette.rgb[i][c] = t[c * 256 + i];
  return palette;
}

// The stored rows of the channels we show, channel after channel, each top to bottom: raw, or PackBits
// found through the table of row lengths.
class StoredRows {
 public:
  // r stands at the compression field of the image data.
  StoredRows(const PsdHeader& h, ByteReader r) : data_(r.Data()) {
    const uint16_t compression = r.U16BE();
    if (compression > 1) throw DecodeError("PSD: compression not supported");
    rowBytes_ = h.depth == 1 ? (size_t(h.width) + 7) / 8 : size_t(h.width) * (h.depth / 8);
    const size_t rows = size_t(h.height) * size_t(h.shown);
    if (compression == 0) {
      if (rowBytes_ * rows > r.Remaining()) throw DecodeError("PSD: image data too short");
      rawStart_ = r.Position();
      return;
    }
    const size_t tableRows = size_t(h.height) * h.channels;  // the table lists every channel
    if (tableRows * 2 > r.Remaining()) throw DecodeError("PSD: row table too short");
    ByteReader table = r.Sub(tableRows * 2);
    start_.resize(rows);
    length_.resize(rows);
    size_t at = r.Position();
    for (size_t i = 0; i < rows; ++i) {
      start_[i] = at;
      length_[i] = table.U16BE();
      at += length_[i];
    }
    // A packed row of n bytes takes at least 2 bytes per 128; more rows than the data can hold are refused.
    const size_t leastPerRow = 2 * ((rowBytes_ + 127) / 128);
    if (at > r.Size() || rows * leastPerRow > r.Remaining()) throw DecodeError("PSD: image data too short");
  }

  size_t RowBytes() const { return rowBytes_; }

  void Read(size_t index, uint8_t* row) const {
    if (start_.empty())
      std::memcpy(row, data_ + rawStart_ + index * rowBytes_, rowBytes_);
    else
      UnpackBits(ByteReader(data_ + start_[index], length_[index]), row, rowBytes_);
  }

 private:
  const uint8_t* data_;
  size_t rowBytes_ = 0;
  size_t rawStart_ = 0;
  std::vector<size_t> start_, length_;  // packed rows only
};

// A stored row to one byte a sample.
using SampleConverter = void (*)(const uint8_t* stored, size_t width, uint8_t* samples);

void OneBit(const uint8_t* stored, size_t width, uint8_t* samples) {
  for (size_t x = 0; x < width; ++x)
    samples[x] = ((stored[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;  // 1 is black
}

void EightBits(const uint8_t* stored, size_t width, uint8_t* samples) { std::memcpy(samples, stored, width); }

void SixteenBits(const uint8_t* stored, size_t width, uint8_t* samples) {
  for (size_t x = 0; x < width; ++x) {
    const uint32_t v = (uint32_t(stored[x * 2]) << 8) | stored[x * 2 + 1];
    samples[x] = static_cast<uint8_t>((v * 255 + 32767) / 65535);  // scaled with rounding
  }
}

// One channel's samples into the RGB row.
using ChannelConverter = void (*)(const uint8_t* samples, size_t width, const Palette& palette, int channel,
                                  uint8_t* rgb);

void IndexChannel(const uint8_t* samples, size_t width, const Palette& palette, int, uint8_t* rgb) {
  IndexedToRgb(samples, width, palette, rgb);
}

void GrayChannel(const uint8_t* samples, size_t width, const Palette&, int, uint8_t* rgb) {
  GrayToRgb(samples, width, rgb);
}

void ColourChannel(const uint8_t* samples, size_t width, const Palette&, int channel, uint8_t* rgb) {
  for (size_t x = 0; x < width; ++x) rgb[3 * x + size_t(channel)] = samples[x];
}

// CMYK is stored inverted (0 is full ink): each colour is its stored value times K's.
void BlackInkChannel(const uint8_t* samples, size_t width, const Palette&, int, uint8_t* rgb) {
  for (size_t x = 0; x < width; ++x)
    for (int k = 0; k < 3; ++k)
      rgb[3 * x + k] = static_cast<uint8_t>((rgb[3 * x + k] * samples[x] + 127) / 255);
}

ChannelConverter ForChannel(const PsdHeader& h, int channel) {
  if (h.mode == Indexed) return IndexChannel;
  if (h.shown == 1) return GrayChannel;
  return channel < 3 ? ColourChannel : BlackInkChannel;
}

}  // namespace

bool IsPsd(const uint8_t* data, size_t size, uint64_t) {
  return size >= 6 && std::memcmp(data, "8BPS", 4) == 0 && data[4] == 0 && data[5] == 1;
}

void DecodePsd(const DecodeInput& input, WorkingBitmap& out, const RowProgress& progress) {
  ByteReader r(input.data, input.size);
  PsdHeader h;
  if (const char* fault = ReadHeader(r, h)) throw DecodeError(std::string("PSD: ") + fault);
  const Palette palette = ReadPalette(h, r.Sub(r.U32BE()));
  r.Skip(r.U32BE());  // image resources
  r.Skip(r.U32BE());  // layers and masks
  const StoredRows stored(h, r);

  if (!AllocateBitmap(out, h.width, h.height)) throw DecodeError("PSD: picture too large");
  const SampleConverter toSamples = h.depth == 1 ? OneBit : h.depth == 16 ? SixteenBits : EightBits;
  std::vector<uint8_t> row(stored.RowBytes()), samples(h.width);
  RowProgressReporter report(progress, int64_t(h.height) * h.shown);
  for (int c = 0; c < h.shown; ++c) {
    const ChannelConverter place = ForChannel(h, c);
    for (uint32_t y = 0; y < h.height; ++y) {
      const size_t index = size_t(c) * h.height + y;
      stored.Read(index, row.data());
      toSamples(row.data(), h.width, samples.data());
      place(samples.data(), h.width, palette, c, out.Row(static_cast<int32_t>(y)));
      report.Row(int64_t(index) + 1);
    }
  }
}

}  // namespace karovel::image
