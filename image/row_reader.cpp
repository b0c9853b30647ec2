#include "image/row_reader.h"

namespace karovel::image {

// No family reads by rows yet: every caller loads the whole picture.
std::unique_ptr<RowReader> OpenRowReader(const std::string&, const ImageLoadProgressFn&) { return nullptr; }

}  // namespace karovel::image
