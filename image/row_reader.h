#pragma once
// Reading a picture file by bands of rows, for callers that tile pictures larger than they would hold.
#include <cstdint>
#include <memory>
#include <string>

#include "base/progress.h"

namespace karovel::image {

// A picture file decoded top to bottom in bands of rows, so that a caller can tile a picture larger
// than it would hold in memory. Rows are 8-bit RGB, 3 bytes a pixel, exactly the pixels
// LoadWorkingImage would put in the WorkingBitmap for the same file.
class RowReader {
 public:
  virtual ~RowReader() = default;
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Decodes the next min(count, rows left) rows into out (count x Width() x 3 bytes, row-major) and
  // returns how many it decoded; 0 once every row was read. Damaged data: returns -1 (never throws,
  // never longjmps across our frames); the reader is unusable afterwards.
  virtual int32_t ReadRows(uint8_t* out, int32_t count) = 0;

 protected:
  RowReader(int32_t width, int32_t height) : width_(width), height_(height) {}

 private:
  int32_t width_;
  int32_t height_;
};

// A reader for path when its family (chosen as LoadWorkingImage chooses it: content tests, then
// extension) can be decoded by rows: baseline/sequential JPEG, non-interlaced PNG, TIFF in strips or
// tiles. nullptr when the family or this file's layout cannot (progressive JPEG, interlaced PNG, any
// other family) or the file cannot be opened or its header is damaged: the caller then loads the whole
// picture with LoadWorkingImage, which reports the failure as it always does.
std::unique_ptr<RowReader> OpenRowReader(const std::string& path, const ImageLoadProgressFn& progress = {});

}  // namespace karovel::image
