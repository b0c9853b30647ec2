// PNG through libpng: every colour type and bit depth, interlaced or not. Palettes and gray are expanded
// to RGB, 16-bit samples scaled to 8, and an alpha channel (or tRNS) dropped: the stored colour is used.
// The whole-picture decoder reads the file's bytes in memory; the row reader (pictures without
// interlacing) reads the file piece by piece.
//
// libpng reports errors by longjmp; the libpng calls live in two small functions (begin, read a row)
// whose frames own nothing, the read structures are owned by the caller and destroyed after the jump
// has landed.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "image/decoders.h"
#include "image/family_rows.h"

namespace karovel::image {

namespace {

// Deflate packs at most about 1032 bytes into one, and a 1-bit picture holds 8 pixels a byte; a
// picture far beyond that is damage and is refused before allocating. Small pictures always pass.
constexpr uint64_t kPixelsPerByte = 16384;
constexpr uint64_t kAlwaysAllowedPixels = uint64_t(1) << 20;
constexpr size_t kFileChunk = 256 * 1024;

// The bytes libpng reads: the file in memory, or the file itself a chunk at a time.
struct PngSource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;  // in memory; in the file, of the chunk's end
  FileStream file;
  bool fromFile = false;
  std::unique_ptr<uint8_t[]> chunk;
  size_t chunkAt = 0, chunkEnd = 0;

  uint64_t Size() const { return fromFile ? file.Size() : size; }
};

struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngSource source;
  char message[256] = {};
  png_uint_32 width = 0, height = 0;
  int passes = 1;
  ~PngState() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

void ErrorFn(png_structp png, png_const_charp message) {
  PngState* s = static_cast<PngState*>(png_get_error_ptr(png));
  std::strncpy(s->message, message ? message : "", sizeof s->message - 1);
  png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

void ReadFromFile(png_structp png, PngSource& s, png_bytep out, size_t length) {
  while (length > 0) {
    if (s.chunkAt == s.chunkEnd) {
      const int64_t got = s.file.ReadAt(s.position, s.chunk.get(), kFileChunk);
      if (got < 0) png_error(png, "read error");
      if (got == 0) png_error(png, "unexpected end of data");
      s.position += size_t(got);
      s.chunkAt = 0;
      s.chunkEnd = size_t(got);
    }
    const size_t n = std::min(length, s.chunkEnd - s.chunkAt);
    std::memcpy(out, s.chunk.get() + s.chunkAt, n);
    s.chunkAt += n;
    out += n;
    length -= n;
  }
}

void ReadFn(png_structp png, png_bytep out, size_t length) {
  PngSource& s = static_cast<PngState*>(png_get_io_ptr(png))->source;
  if (s.fromFile) return ReadFromFile(png, s, out, length);
  if (length > s.size - s.position) png_error(png, "unexpected end of data");
  std::memcpy(out, s.data + s.position, length);
  s.position += length;
}

enum class Outcome { Ready, Damaged, TooLarge, Interlaced };

// Reads the header and sets the conversion to 8-bit RGB. Only trivially destructible locals here and
// in ReadRow: a longjmp may land in the frame at any libpng call.
Outcome Begin(PngState& s, bool sequentialOnly) {
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, ErrorFn, WarningFn);
  if (!s.png) return Outcome::TooLarge;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return Outcome::TooLarge;
  if (setjmp(png_jmpbuf(s.png))) return Outcome::Damaged;
  png_set_read_fn(s.png, &s, ReadFn);
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_IGNORE_ADLER32)
  // Every chunk's CRC still guards the compressed data, so zlib's second checksum over the inflated
  // bytes only costs time.
  png_set_option(s.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(s.png, s.info);

  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(s.png, s.info, &s.width, &s.height, &depth, &colorType, &interlace, nullptr, nullptr);
  const uint64_t pixels = uint64_t(s.width) * s.height;
  if (pixels > kAlwaysAllowedPixels && pixels / kPixelsPerByte > s.source.Size()) return Outcome::TooLarge;
  // Interlaced rows are final only after the last pass, which comes at the end of the data.
  if (sequentialOnly && interlace != PNG_INTERLACE_NONE) return Outcome::Interlaced;

  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    png_set_gray_to_rgb(s.png);
  }
  if (depth == 16) png_set_scale_16(s.png);
  png_set_strip_alpha(s.png);
  s.passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  if (png_get_channels(s.png, s.info) != 3 || png_get_rowbytes(s.png, s.info) != size_t(s.width) * 3)
    return Outcome::Damaged;
  return Outcome::Ready;
}

// Reads the next row of the current pass; libpng merges the passes of interlaced pictures into row.
Outcome ReadRow(PngState& s, uint8_t* row) {
  if (setjmp(png_jmpbuf(s.png))) return Outcome::Damaged;
  png_read_row(s.png, row, nullptr);
  return Outcome::Ready;
}

void Check(const PngState& s, Outcome outcome) {
  if (outcome == Outcome::Ready) return;
  if (outcome == Outcome::Damaged)
    throw DecodeError(std::string("PNG: ") + (s.message[0] ? s.message : "damaged data"));
  throw DecodeError("PNG: picture too large");
}

class PngRowReader : public RowReader {
 public:
  explicit PngRowReader(std::unique_ptr<PngState> state)
      : RowReader(int32_t(state->width), int32_t(state->height)), s_(std::move(state)) {}

  int32_t ReadRows(uint8_t* out, int32_t count) override {
    if (!s_) return -1;
    const int32_t todo = std::min(std::max(count, 0), Height() - done_);
    for (int32_t i = 0; i < todo; ++i)
      if (ReadRow(*s_, out + size_t(i) * size_t(Width()) * 3) != Outcome::Ready) {
        s_.reset();
        return -1;
      }
    done_ += todo;
    return todo;
  }

 private:
  std::unique_ptr<PngState> s_;  // nullptr after a failure
  int32_t done_ = 0;
};

}  // namespace

bool IsPng(const uint8_t* data, size_t size, uint64_t) { return size >= 8 && png_sig_cmp(data, 0, 8) == 0; }

void DecodePng(const DecodeInput& input, WorkingBitmap& out, const RowProgress& progress) {
  auto s = std::make_unique<PngState>();
  s->source.data = input.data;
  s->source.size = input.size;
  Check(*s, Begin(*s, false));
  if (!AllocateBitmap(out, s->width, s->height)) Check(*s, Outcome::TooLarge);
  // Every pass reads into the bitmap itself.
  const png_uint_32 height = s->height;
  RowProgressReporter reporter(progress, int64_t(s->passes) * height);
  for (int pass = 0; pass < s->passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      Check(*s, ReadRow(*s, out.Row(int32_t(y))));
      reporter.Row(int64_t(pass) * height + y + 1);
      // Only the last pass finishes a row; batches keep the hook off the per-row path.
      if (pass == s->passes - 1 && ((y + 1) % 16 == 0 || y + 1 == height))
        input.ReportRows(out, int32_t(y + 1));
      // libpng never reads back, so the file's pages behind it can go while the bitmap fills.
      if (input.consumed) input.consumed(s->source.position);
    }
  // The chunks after the image data are not read: a file cut after its pixels still gives them all.
}

std::unique_ptr<RowReader> OpenPngRows(FileStream file) {
  auto s = std::make_unique<PngState>();
  s->source.file = std::move(file);
  s->source.fromFile = true;
  s->source.chunk.reset(new (std::nothrow) uint8_t[kFileChunk]);
  if (!s->source.chunk || Begin(*s, true) != Outcome::Ready) return nullptr;
  return std::make_unique<PngRowReader>(std::move(s));
}

}  // namespace karovel::image
