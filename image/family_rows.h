#pragma once
// The row readers of the families that decode by rows; OpenRowReader picks one and adds the progress.
#include <memory>

#include "image/file_stream.h"
#include "image/row_reader.h"

namespace karovel::image {

// nullptr when the file's header is damaged or its layout cannot be read by rows.
std::unique_ptr<RowReader> OpenJpegRows(FileStream file);
std::unique_ptr<RowReader> OpenPngRows(FileStream file);
std::unique_ptr<RowReader> OpenTiffRows(FileStream file);

}  // namespace karovel::image
