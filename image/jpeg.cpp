// JPEG through libjpeg at full size. Gray, YCbCr and RGB files are decoded by the library straight into
// the bitmap's rows; CMYK and YCCK files (Adobe's inverted CMYK included) go through one CMYK row. The
// whole-picture decoder reads the file's bytes in memory; the row reader reads the file piece by piece.
//
// libjpeg reports errors by calling error_exit, which must not return. We leave with longjmp, so every
// libjpeg call lives in one of three small functions (begin, read, finish) whose frames own nothing:
// the decompressor, the source and the row buffer are owned by the caller and released by their
// destructors after the jump has landed.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "base/progress.h"
#include "image/decoders.h"
#include "image/family_rows.h"

namespace karovel::image {

namespace {

// A JPEG needs at least a few bits for every 8 x 8 block, so a picture far larger than its data could
// describe is damage; refuse it before allocating (1024 pixels a byte is about eight times the densest
// real stream). Small pictures pass whatever their size.
constexpr uint64_t kPixelsPerByte = 1024;
constexpr uint64_t kAlwaysAllowedPixels = uint64_t(1) << 20;
// Several rows a call: libjpeg then hands out whole row groups of the upsampler without buffering.
constexpr JDIMENSION kBatch = 16;
constexpr size_t kFileChunk = 256 * 1024;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->pub.format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings are tolerated (many cameras write slightly damaged streams), except the end of the data:
// libjpeg would quietly fill the rest of the picture with gray.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) ErrorExit(cinfo);
}

void OutputMessage(j_common_ptr) {}

// A picture of several scans is read whole inside jpeg_start_decompress, before its first row. There
// the monitor reports 0 % at each of libjpeg's steps, so that a cancel (Cancelled from the progress) can
// stop it: caught here, it leaves libjpeg as an error does.
struct ScanMonitor {
  jpeg_progress_mgr pub;  // first: libjpeg's pointer to it is ours
  const RowProgress* progress = nullptr;
  bool reading = false;  // inside jpeg_start_decompress
  bool cancelled = false;
};

void MonitorScans(j_common_ptr cinfo) {
  ScanMonitor* monitor = reinterpret_cast<ScanMonitor*>(cinfo->progress);
  if (!monitor->reading) return;
  try {
    (*monitor->progress)(0);
    return;
  } catch (const Cancelled&) {
    monitor->cancelled = true;
  }
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// A source reading the file a chunk at a time; its end is handled as libjpeg's memory source does.
struct FileSource {
  jpeg_source_mgr pub;  // first: libjpeg's pointer to it is ours
  FileStream file;
  uint64_t position = 0;
  std::unique_ptr<uint8_t[]> chunk;
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillFromFile(j_decompress_ptr cinfo) {
  FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
  int64_t got = src->file.ReadAt(src->position, src->chunk.get(), kFileChunk);
  if (got < 0) ERREXIT(cinfo, JERR_FILE_READ);
  if (got == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->chunk[0] = 0xFF;
    src->chunk[1] = JPEG_EOI;
    got = 2;
  } else {
    src->position += uint64_t(got);
  }
  src->pub.next_input_byte = src->chunk.get();
  src->pub.bytes_in_buffer = size_t(got);
  return TRUE;
}

void SkipInFile(j_decompress_ptr cinfo, long count) {
  FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
  if (count <= 0) return;
  if (size_t(count) <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
    return;
  }
  src->position += uint64_t(count) - src->pub.bytes_in_buffer;
  src->pub.bytes_in_buffer = 0;
}

// The decompressor, its source and the CMYK rows: owned outside the functions that may longjmp.
struct JpegState {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  bool created = false;
  const uint8_t* data = nullptr;  // the memory source, or
  size_t size = 0;
  std::unique_ptr<FileSource> file;  // the file source
  bool cmyk = false;
  std::unique_ptr<uint8_t[]> cmykRows;
  ScanMonitor monitor;

  JpegState() { err.message[0] = '\0'; }
  ~JpegState() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  uint64_t InputSize() const { return file ? file->file.Size() : size; }
  uint32_t Width() const { return cinfo.output_width; }
  uint32_t Height() const { return cinfo.output_height; }
};

enum class Outcome { Ready, Damaged, TooLarge, NotSequential, Cancelled };

// CMYK as stored: Adobe writes the inks inverted (0 full ink), others plain.
void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, size_t width, bool inverted) {
  for (size_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
      rgb[c] = uint8_t((v * k + 127) / 255);
    }
  }
}

void UseSource(JpegState& s) {
  if (!s.file) {
    jpeg_mem_src(&s.cinfo, s.data, static_cast<unsigned long>(s.size));
    return;
  }
  jpeg_source_mgr& pub = s.file->pub;
  pub.init_source = InitSource;
  pub.fill_input_buffer = FillFromFile;
  pub.skip_input_data = SkipInFile;
  pub.resync_to_restart = jpeg_resync_to_restart;
  pub.term_source = TermSource;
  pub.bytes_in_buffer = 0;
  pub.next_input_byte = nullptr;
  s.cinfo.src = &pub;
}

// Reads the header and starts the decompressor. Only trivially destructible locals here and in the
// two functions below: a longjmp may land in the frame at any libjpeg call.
Outcome Begin(JpegState& s, bool sequentialOnly) {
  jpeg_decompress_struct& cinfo = s.cinfo;
  cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = ErrorExit;
  s.err.pub.emit_message = EmitMessage;
  s.err.pub.output_message = OutputMessage;
  if (setjmp(s.err.jump)) return s.monitor.cancelled ? Outcome::Cancelled : Outcome::Damaged;
  jpeg_create_decompress(&cinfo);
  s.created = true;
  if (s.monitor.progress && *s.monitor.progress) {
    s.monitor.pub.progress_monitor = MonitorScans;
    cinfo.progress = &s.monitor.pub;
  }
  UseSource(s);
  jpeg_read_header(&cinfo, TRUE);

  s.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (s.cmyk)
    cinfo.out_color_space = JCS_CMYK;
  else if (cinfo.jpeg_color_space == JCS_GRAYSCALE || cinfo.jpeg_color_space == JCS_YCbCr ||
           cinfo.jpeg_color_space == JCS_RGB)
    cinfo.out_color_space = JCS_RGB;
  else
    return Outcome::Damaged;
  cinfo.scale_num = cinfo.scale_denom = 1;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;

  const uint64_t pixels = uint64_t(cinfo.image_width) * cinfo.image_height;
  if (pixels > kAlwaysAllowedPixels && pixels / kPixelsPerByte > s.InputSize()) return Outcome::TooLarge;
  // Several scans hold the whole picture's coefficients in memory: not a band at a time.
  if (sequentialOnly && jpeg_has_multiple_scans(&cinfo)) return Outcome::NotSequential;
  s.monitor.reading = true;
  jpeg_start_decompress(&cinfo);
  s.monitor.reading = false;
  if (cinfo.output_components != (s.cmyk ? 4 : 3)) return Outcome::Damaged;
  if (s.cmyk) {
    s.cmykRows.reset(new (std::nothrow) uint8_t[size_t(cinfo.output_width) * 4 * kBatch]);
    if (!s.cmykRows) return Outcome::TooLarge;
  }
  return Outcome::Ready;
}

// Decodes the next want (at most kBatch) rows into rows[]; got tells how many arrived.
Outcome Read(JpegState& s, JSAMPROW* rows, JDIMENSION want, JDIMENSION& got) {
  if (setjmp(s.err.jump)) return Outcome::Damaged;
  const size_t width = s.cinfo.output_width;
  JSAMPROW cmykRows[kBatch];
  for (JDIMENSION i = 0; i < want && s.cmyk; ++i) cmykRows[i] = s.cmykRows.get() + i * width * 4;
  got = jpeg_read_scanlines(&s.cinfo, s.cmyk ? cmykRows : rows, want);
  if (got == 0) return Outcome::Damaged;
  if (s.cmyk)
    for (JDIMENSION i = 0; i < got; ++i) CmykToRgb(cmykRows[i], rows[i], width, s.cinfo.saw_Adobe_marker);
  return Outcome::Ready;
}

Outcome Finish(JpegState& s) {
  if (setjmp(s.err.jump)) return Outcome::Damaged;
  jpeg_finish_decompress(&s.cinfo);
  return Outcome::Ready;
}

void Check(const JpegState& s, Outcome outcome) {
  if (outcome == Outcome::Ready) return;
  if (outcome == Outcome::Cancelled) throw Cancelled();
  if (outcome == Outcome::Damaged)
    throw DecodeError(std::string("JPEG: ") + (s.err.message[0] ? s.err.message : "damaged data"));
  throw DecodeError("JPEG: picture too large");
}

class JpegRowReader : public RowReader {
 public:
  explicit JpegRowReader(std::unique_ptr<JpegState> state)
      : RowReader(int32_t(state->Width()), int32_t(state->Height())), s_(std::move(state)) {}

  int32_t ReadRows(uint8_t* out, int32_t count) override {
    if (failed_) return -1;
    const JDIMENSION first = s_->cinfo.output_scanline;
    const JDIMENSION todo = std::min<JDIMENSION>(JDIMENSION(std::max(count, 0)), s_->Height() - first);
    const size_t rowBytes = size_t(s_->Width()) * 3;
    JSAMPROW rows[kBatch];
    for (JDIMENSION done = 0; done < todo;) {
      const JDIMENSION want = std::min(kBatch, todo - done);
      for (JDIMENSION i = 0; i < want; ++i) rows[i] = out + (done + i) * rowBytes;
      JDIMENSION got = 0;
      if (Read(*s_, rows, want, got) != Outcome::Ready) return Fail();
      done += got;
    }
    // The end of the data is checked with the last rows, as the whole decode checks it.
    if (todo > 0 && s_->cinfo.output_scanline == s_->Height() && Finish(*s_) != Outcome::Ready) return Fail();
    return int32_t(todo);
  }

 private:
  int32_t Fail() {
    failed_ = true;
    s_.reset();
    return -1;
  }

  std::unique_ptr<JpegState> s_;
  bool failed_ = false;
};

}  // namespace

void DecodeJpeg(const DecodeInput& input, WorkingBitmap& out, const RowProgress& progress) {
  auto s = std::make_unique<JpegState>();
  s->data = input.data;
  s->size = input.size;
  s->monitor.progress = &progress;
  Check(*s, Begin(*s, false));
  if (!AllocateBitmap(out, s->Width(), s->Height())) Check(*s, Outcome::TooLarge);

  RowProgressReporter reporter(progress, s->Height());
  JSAMPROW rows[kBatch];
  while (s->cinfo.output_scanline < s->Height()) {
    const JDIMENSION first = s->cinfo.output_scanline;
    const JDIMENSION want = std::min<JDIMENSION>(kBatch, s->Height() - first);
    for (JDIMENSION i = 0; i < want; ++i) rows[i] = out.Row(int32_t(first + i));
    JDIMENSION got = 0;
    Check(*s, Read(*s, rows, want, got));
    reporter.Row(s->cinfo.output_scanline);
    input.ReportRows(out, int32_t(s->cinfo.output_scanline));
    // The memory source never reads back: the file's pages behind it can go while the bitmap fills.
    if (input.consumed) input.consumed(size_t(s->cinfo.src->next_input_byte - input.data));
  }
  Check(*s, Finish(*s));
}

std::unique_ptr<RowReader> OpenJpegRows(FileStream file) {
  auto s = std::make_unique<JpegState>();
  s->file = std::make_unique<FileSource>();
  s->file->file = std::move(file);
  s->file->chunk.reset(new (std::nothrow) uint8_t[kFileChunk]);
  if (!s->file->chunk || Begin(*s, true) != Outcome::Ready) return nullptr;
  return std::make_unique<JpegRowReader>(std::move(s));
}

}  // namespace karovel::image
