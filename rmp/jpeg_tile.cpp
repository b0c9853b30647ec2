// JPEG encoding of one tile through libjpeg. libjpeg reports errors by calling error_exit, which must not
// return; we longjmp back into EncodeRaw, whose frame owns nothing that needs a destructor, so no C++
// frame is skipped.
#include "rmp/jpeg_tile.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/platform_error.h"
#include "rmp/tile_grid.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace karovel::rmp {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void OnJpegError(j_common_ptr cinfo) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->pub.format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

extern "C" void OnJpegMessage(j_common_ptr, int) {}

// Encodes into *out (of *outSize bytes); when the tile needs more, libjpeg moves it to a larger block it
// allocates with malloc, which the caller frees. Returns false with message filled when libjpeg failed.
bool EncodeRaw(const TileRows& rows, int quality, unsigned char** out, unsigned long* outSize,
               char* message) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnJpegError;
  err.pub.emit_message = OnJpegMessage;
  err.message[0] = '\0';
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::memcpy(message, err.message, JMSG_LENGTH_MAX);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = TileSize;
  cinfo.image_height = TileSize;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_FLOAT;
  cinfo.optimize_coding = FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPARRAY next = const_cast<JSAMPARRAY>(rows.data() + cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, next, cinfo.image_height - cinfo.next_scanline);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// The output block of one thread, kept from tile to tile so that encoding a tile allocates nothing but
// its bytes; libjpeg replaces it by a larger one when a tile does not fit.
struct OutputBlock {
  unsigned char* data = static_cast<unsigned char*>(std::malloc(64 * 1024));
  unsigned long size = data ? 64 * 1024 : 0;
  ~OutputBlock() { std::free(data); }
  // After an encode that wrote to used: keep the larger block.
  void Adopt(unsigned char* used, unsigned long usedSize) {
    if (used == data) return;
    std::free(data);
    data = used;
    size = usedSize;
  }
};

}  // namespace

void EncodeTile(const TileRows& rows, std::vector<uint8_t>& out, int quality) {
  thread_local OutputBlock block;
  unsigned char* buffer = block.data;
  unsigned long size = block.size;
  char message[JMSG_LENGTH_MAX];
  if (!EncodeRaw(rows, quality, &buffer, &size, message))
    throw PlatformError(std::string("JPEG encoder error: ") + message);
  // size is now the bytes written; a block libjpeg allocated is at least that large.
  block.Adopt(buffer, size);
  out.insert(out.end(), buffer, buffer + size);
}

void EncodeTile(const uint8_t* rgb, std::vector<uint8_t>& out, int quality) {
  TileRows rows;
  for (int32_t y = 0; y < TileSize; ++y) rows[size_t(y)] = rgb + size_t(y) * TileSize * 3;
  EncodeTile(rows, out, quality);
}

}  // namespace karovel::rmp
