// The row readers against the whole decode: the input is "<extension>\n<file bytes>" as for the loader.
// A reader that opens gives, band after band, exactly the loader's bitmap, or -1 where the loader fails.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/image_loader.h"
#include "image/row_reader.h"

using namespace karovel;

namespace {

// Larger pictures (which the whole decode may refuse to allocate) would only slow the fuzzer down.
constexpr uint64_t kMaxPixels = uint64_t(1) << 22;

std::string NameOf(const uint8_t*& data, size_t& size) {
  std::string name = "picture";
  const void* newline = std::memchr(data, '\n', size < 9 ? size : 9);
  if (!newline) return name;
  const size_t n = size_t(static_cast<const uint8_t*>(newline) - data);
  std::string extension;
  for (size_t i = 0; i < n; ++i) extension += std::isalnum(data[i]) ? char(data[i]) : 'x';
  if (!extension.empty()) name += "." + extension;
  data += n + 1;
  size -= n + 1;
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = NameOf(data, size);
  const std::string path = fuzz::WriteScratchFile(name, data, size);
  std::unique_ptr<image::RowReader> reader = image::OpenRowReader(path);
  if (!reader) return 0;
  FUZZ_EXPECT(reader->Width() > 0 && reader->Height() > 0);
  if (uint64_t(reader->Width()) * uint64_t(reader->Height()) > kMaxPixels) return 0;

  const size_t rowBytes = size_t(reader->Width()) * 3;
  std::vector<uint8_t> rows, band(rowBytes * 7);
  int32_t got = 0;
  while ((got = reader->ReadRows(band.data(), 7)) > 0)
    rows.insert(rows.end(), band.begin(), band.begin() + long(rowBytes * got));
  FUZZ_EXPECT(got == 0 || got == -1);
  FUZZ_EXPECT(reader->ReadRows(band.data(), 7) == got);

  image::WorkingBitmap whole;
  const bool decoded = image::DecodeImage(path, whole).Ok();
  FUZZ_EXPECT(decoded == (got == 0));
  if (decoded) {
    FUZZ_EXPECT(whole.width == reader->Width() && whole.height == reader->Height());
    FUZZ_EXPECT(rows.size() == rowBytes * size_t(whole.height));
    FUZZ_EXPECT(std::memcmp(rows.data(), whole.pixels.get(), rows.size()) == 0);
  }
  return 0;
}
