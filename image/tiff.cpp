// TIFF through libtiff. libtiff's RGBA interface covers every photometric, bit depth, planar layout and
// codec it knows; we fetch it a band of rows at a time (a strip or a row of tiles), so the only
// full-size buffer is the working bitmap. The whole-picture decoder reads the file's bytes in memory;
// the row reader reads the strips and tiles from the file where they lie.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "image/decoders.h"
#include "image/family_rows.h"

namespace karovel::image {

namespace {

// What libtiff reads: the file's bytes in memory, or the file itself.
struct TiffSource {
  const uint8_t* data = nullptr;  // nullptr: read from file
  uint64_t size = 0;
  uint64_t pos = 0;
  FileStream file;
  std::unique_ptr<FileMapping> mapping;  // behind data, when the file is mapped
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t n) {
  auto* source = static_cast<TiffSource*>(handle);
  if (n <= 0 || source->pos >= source->size) return 0;
  uint64_t count = std::min<uint64_t>(uint64_t(n), source->size - source->pos);
  if (!source->data) {
    const int64_t got = source->file.ReadAt(source->pos, buffer, size_t(count));
    if (got < 0) return -1;
    count = uint64_t(got);
  } else {
    std::memcpy(buffer, source->data + source->pos, size_t(count));
  }
  source->pos += count;
  return tmsize_t(count);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  uint64_t target;
  if (whence == SEEK_SET) {
    target = offset;
  } else if (whence == SEEK_CUR || whence == SEEK_END) {
    // Relative offsets are signed, passed in an unsigned type.
    uint64_t base = whence == SEEK_CUR ? source->pos : source->size;
    int64_t delta = int64_t(offset);
    if (delta < 0 && uint64_t(0) - uint64_t(delta) > base) return toff_t(-1);
    target = base + uint64_t(delta);
  } else {
    return toff_t(-1);
  }
  // Past the end is allowed (reads there return nothing), absurd positions are not.
  if (target > source->size + (uint64_t(1) << 32)) return toff_t(-1);
  source->pos = target;
  return source->pos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }
// Bytes in memory are handed to libtiff as a mapping (it checks every offset against the size); a
// file is read a strip or tile at a time.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  auto* source = static_cast<TiffSource*>(handle);
  if (!source->data) return 0;
  *base = const_cast<uint8_t*>(source->data);  // opened read-only: libtiff never writes here
  *size = source->size;
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Keeps libtiff quiet and remembers the first complaint for the exception text.
int ErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* first = static_cast<std::string*>(user);
  if (first && first->empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    *first = std::string(module ? module : "TIFF") + ": " + text;
  }
  return 1;
}
int WarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFreer {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

class RgbaImage {
 public:
  RgbaImage() { std::memset(&image_, 0, sizeof image_); }
  ~RgbaImage() {
    if (begun_) TIFFRGBAImageEnd(&image_);
  }
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;
  bool Begin(TIFF* tif, char* message) {
    begun_ = TIFFRGBAImageBegin(&image_, tif, 1, message) != 0;
    return begun_;
  }
  TIFFRGBAImage* operator->() { return &image_; }
  TIFFRGBAImage* get() { return &image_; }

 private:
  TIFFRGBAImage image_;
  bool begun_ = false;
};

// How many decoded bytes one stored byte can expand to at most, per codec: a file whose data could
// not back its claimed size is refused before anything is allocated.
uint64_t MaxExpansion(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      return 65536;  // a blank fax row costs a bit or two whatever its width
    default:
      return 4096;  // LZW and deflate stay well below this
  }
}

// The stored bytes the strips or tiles really have inside the file.
uint64_t StoredBytes(TIFF* tif, uint64_t fileSize) {
  uint64_t total = 0;
  uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t offset = TIFFGetStrileOffset(tif, i);
    uint64_t bytes = TIFFGetStrileByteCount(tif, i);
    if (offset < fileSize) total += std::min(bytes, fileSize - offset);
  }
  // Strips may all point at the same bytes: together they never hold more than the file.
  return std::min(total, fileSize);
}

// The first image of a file through libtiff's RGBA interface, decoded one band of file rows at a time.
class TiffPicture {
 public:
  // Throws DecodeError when the header cannot be read or its size is not backed by data.
  explicit TiffPicture(TiffSource source);
  TiffPicture(const TiffPicture&) = delete;  // libtiff holds the address of source_
  TiffPicture& operator=(const TiffPicture&) = delete;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Band() const { return band_; }
  // The file's bands come upside down: the band of file rows from row holds the picture rows that
  // end height - row from the top.
  bool Flipped() const { return flipped_; }
  // The decoded bytes of one band in its codec's own buffer.
  uint64_t StoredBandBytes() const { return bandBytes_; }
  // libtiff 4.5 reads uncompressed tiles for its RGBA interface only from a mapped file.
  bool NeedsMapping() const { return tiled_ && compression_ == COMPRESSION_NONE && !source_.data; }
  const FileStream& File() const { return source_.file; }
  // Gives back the pages of a mapped file read so far.
  void ReleasePages() {
    if (source_.mapping) source_.mapping->ReleasePages();
  }

  // Decodes the band of file rows starting at row (a multiple of Band()) into rows of RGB, in
  // picture order. Throws DecodeError on damage.
  void ReadBand(uint32_t row, uint8_t* rgb);
  // Any complaint since the last call means damaged data.
  void ThrowIfDamaged();

 private:
  [[noreturn]] void Fail(const char* what) const;
  void ReadSizes();
  void BeginRgba();

  TiffSource source_;
  std::string firstError_;
  std::unique_ptr<TIFFOpenOptions, OptionsFreer> options_;
  std::unique_ptr<TIFF, TiffCloser> tif_;
  RgbaImage rgba_;
  std::vector<uint32_t> raster_;
  uint32_t width_ = 0, height_ = 0, band_ = 1;
  uint64_t bandBytes_ = 0;
  uint16_t compression_ = COMPRESSION_NONE;
  bool tiled_ = false;
  bool flipped_ = false;
};

TiffPicture::TiffPicture(TiffSource source) : source_(std::move(source)), options_(TIFFOpenOptionsAlloc()) {
  if (!options_) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options_.get(), ErrorHandler, &firstError_);
  TIFFOpenOptionsSetWarningHandlerExtR(options_.get(), WarningHandler, nullptr);
  tif_.reset(TIFFClientOpenExt("image", "r", &source_, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                               MapProc, UnmapProc, options_.get()));
  if (!tif_) Fail("not a readable file");
  ReadSizes();
  BeginRgba();
  raster_.resize(size_t(width_) * band_);
  // Complaints while opening are often recoverable; from here on any complaint means damaged data.
  firstError_.clear();
}

void TiffPicture::Fail(const char* what) const {
  throw DecodeError(firstError_.empty() ? std::string("TIFF: ") + what : firstError_);
}

void TiffPicture::ReadSizes() {
  uint16_t bitsPerSample = 1, samplesPerPixel = 1, compression = COMPRESSION_NONE;
  tiled_ = TIFFIsTiled(tif_.get());
  if (!TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &width_) ||
      !TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &height_))
    Fail("no image size");
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_COMPRESSION, &compression);
  if (width_ == 0 || height_ == 0) Fail("empty image");

  const uint64_t rowBytes = (uint64_t(width_) * bitsPerSample * samplesPerPixel + 7) / 8;
  const uint64_t stored = StoredBytes(tif_.get(), source_.size);
  const uint64_t expansion = MaxExpansion(compression);
  compression_ = compression;
  if (stored == 0 || (rowBytes * height_ + expansion - 1) / expansion > stored) {
    firstError_.clear();
    Fail("image data shorter than its size");
  }
  // A band is a whole strip or row of tiles, so libtiff decodes each of them once; very wide bands
  // are split to keep the RGBA buffer modest.
  uint32_t band = 1;
  if (tiled_)
    TIFFGetField(tif_.get(), TIFFTAG_TILELENGTH, &band);
  else
    TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ROWSPERSTRIP, &band);
  band = std::max<uint32_t>(band, 1);
  bandBytes_ = rowBytes * std::min(band, height_);
  const uint64_t maxBandPixels = uint64_t(16) << 20;
  const uint64_t limit = std::max<uint64_t>(1, maxBandPixels / width_);
  band_ = uint32_t(std::clamp<uint64_t>(band, 1, std::min<uint64_t>(limit, height_)));
}

void TiffPicture::BeginRgba() {
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tif_.get(), message)) Fail(message);
  if (!rgba_.Begin(tif_.get(), message)) Fail(message);
  rgba_->req_orientation = ORIENTATION_TOPLEFT;
  // Orientations libtiff turns upside down for a top-left request.
  const uint16_t orientation = rgba_->orientation;
  flipped_ = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
             orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
}

void TiffPicture::ReadBand(uint32_t row, uint8_t* rgb) {
  const uint32_t rows = std::min(band_, height_ - row);
  rgba_->row_offset = int(row);
  rgba_->col_offset = 0;
  if (!TIFFRGBAImageGet(rgba_.get(), raster_.data(), width_, rows)) Fail("damaged image data");
  const size_t pixels = size_t(width_) * rows;
  for (size_t i = 0; i < pixels; ++i, rgb += 3) {
    const uint32_t abgr = raster_[i];
    rgb[0] = uint8_t(TIFFGetR(abgr));
    rgb[1] = uint8_t(TIFFGetG(abgr));
    rgb[2] = uint8_t(TIFFGetB(abgr));
  }
}

void TiffPicture::ThrowIfDamaged() {
  // libtiff may report a damaged strip and still return success; such a picture is not trusted.
  if (!firstError_.empty()) throw DecodeError(firstError_);
}

// Hands out the picture's rows top to bottom from one decoded band.
class TiffRowReader : public RowReader {
 public:
  explicit TiffRowReader(std::unique_ptr<TiffPicture> picture)
      : RowReader(int32_t(picture->Width()), int32_t(picture->Height())),
        picture_(std::move(picture)),
        band_(size_t(picture_->Width()) * 3 * picture_->Band()) {}

  int32_t ReadRows(uint8_t* out, int32_t count) override {
    if (!picture_) return -1;
    const size_t rowBytes = size_t(Width()) * 3;
    int32_t done = 0;
    try {
      while (done < count && next_ < Height()) {
        if (next_ == bandEnd_) NextBand();
        const int32_t n = std::min(count - done, bandEnd_ - next_);
        std::memcpy(out + size_t(done) * rowBytes, band_.data() + size_t(next_ - bandTop_) * rowBytes,
                    size_t(n) * rowBytes);
        done += n;
        next_ += n;
      }
    } catch (const std::exception&) {
      picture_.reset();
      return -1;
    }
    return done;
  }

 private:
  // Decodes the band holding picture row next_.
  void NextBand() {
    const uint32_t height = picture_->Height(), band = picture_->Band();
    uint32_t fileRow = uint32_t(next_) / band * band;
    if (picture_->Flipped()) fileRow = (height - 1 - uint32_t(next_)) / band * band;
    const uint32_t rows = std::min(band, height - fileRow);
    picture_->ReadBand(fileRow, band_.data());
    picture_->ThrowIfDamaged();
    picture_->ReleasePages();
    bandTop_ = int32_t(picture_->Flipped() ? height - fileRow - rows : fileRow);
    bandEnd_ = bandTop_ + int32_t(rows);
  }

  std::unique_ptr<TiffPicture> picture_;  // nullptr after a failure
  std::vector<uint8_t> band_;
  int32_t next_ = 0, bandTop_ = 0, bandEnd_ = 0;
};

// A band whose strip alone decodes to more than this is not worth reading by rows (one strip for the
// whole picture: libtiff would decode it again from its start for every band).
constexpr uint64_t kMaxStoredBand = uint64_t(64) << 20;

}  // namespace

bool IsTiff(const uint8_t* data, size_t size, uint64_t) {
  if (size < 4) return false;
  // Classic TIFF (42) and BigTIFF (43), either byte order.
  return (data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43));
}

void DecodeTiff(const DecodeInput& input, WorkingBitmap& out, const RowProgress& progress) {
  TiffSource source;
  source.data = input.data;
  source.size = input.size;
  TiffPicture picture(std::move(source));
  const uint32_t width = picture.Width(), height = picture.Height(), band = picture.Band();
  if (!AllocateBitmap(out, width, height)) throw DecodeError("TIFF: image too large");
  RowProgressReporter reporter(progress, height);
  for (uint32_t row = 0; row < height; row += band) {
    const uint32_t rows = std::min(band, height - row);
    picture.ReadBand(row, out.Row(int32_t(picture.Flipped() ? height - row - rows : row)));
    reporter.Row(row + rows);
  }
  picture.ThrowIfDamaged();
}

std::unique_ptr<RowReader> OpenTiffRows(FileStream file) {
  try {
    TiffSource source;
    source.size = file.Size();
    source.file = std::move(file);
    auto picture = std::make_unique<TiffPicture>(std::move(source));
    if (picture->NeedsMapping()) {
      TiffSource mapped;
      mapped.mapping = std::make_unique<FileMapping>();
      if (!mapped.mapping->Map(picture->File())) return nullptr;
      mapped.data = mapped.mapping->Data();
      mapped.size = mapped.mapping->Size();
      picture = std::make_unique<TiffPicture>(std::move(mapped));
    }
    if (picture->StoredBandBytes() > kMaxStoredBand) return nullptr;
    return std::make_unique<TiffRowReader>(std::move(picture));
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace karovel::image
