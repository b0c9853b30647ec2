/*
 * Makes overview maps by repeated halving. OverviewEntry halves the entry's size level times and
 * scales its degrees per pixel and border by 2^level. OverviewRows stacks level HalvedRows
 * readers, each averaging 2 x 2 blocks of the one below, so the sizes of the two match.
 */
#include "rmp/overview.h"

#include <algorithm>
#include <cstring>

namespace karovel::rmp {

namespace {

// Rounds up in 64 bits: 5 gives 3.
int32_t Half(int32_t size) { return int32_t((int64_t(size) + 1) / 2); }

}  // namespace

catalogue::MapEntry OverviewEntry(const catalogue::MapEntry& entry, int level) {
  catalogue::MapEntry e = entry;
  const int32_t factor = int32_t(1) << level;
  e.SetPlacement(entry.Scaled(factor));
  for (int k = 0; k < level; ++k) e.imageWidth = Half(e.imageWidth), e.imageHeight = Half(e.imageHeight);
  e.border = catalogue::ScaledPositions(entry.border, factor);
  return e;
}

HalvedRows::HalvedRows(std::unique_ptr<image::RowReader> source)
    : RowReader(Half(source->Width()), Half(source->Height())),
      source_(std::move(source)),
      pair_(size_t(source_->Width()) * 3 * 2) {}

int32_t HalvedRows::ReadRows(uint8_t* out, int32_t count) {
  const int32_t w = source_->Width();
  const size_t rowBytes = size_t(w) * 3;
  int32_t given = 0;
  for (; given < count && next_ < Height(); ++given, ++next_) {
    // An odd height's last output row has one source row: with height 5, output row 2 reads row 4
    // only.
    const int32_t rows = std::min(2, source_->Height() - 2 * next_);
    for (int32_t r = 0; r < rows;) {
      const int32_t got = source_->ReadRows(pair_.data() + size_t(r) * rowBytes, rows - r);
      // Loops because a reader may give fewer rows than asked; nothing (or -1) before the picture
      // ends is an error.
      if (got <= 0) return -1;
      r += got;
    }
    uint8_t* o = out + size_t(given) * size_t(Width()) * 3;
    for (int32_t x = 0; x < Width(); ++x) {
      const int32_t cols = std::min(2, w - 2 * x), n = cols * rows;
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int32_t r = 0; r < rows; ++r)
          for (int32_t k = 0; k < cols; ++k)
            sum += pair_[size_t(r) * rowBytes + size_t(2 * x + k) * 3 + size_t(c)];
        // Rounds to nearest: 10, 11, 11 and 12 sum to 44, and (44 + 2) / 4 = 11.
        o[size_t(x) * 3 + size_t(c)] = uint8_t((sum + n / 2) / n);
      }
    }
  }
  return given;
}

std::unique_ptr<image::RowReader> OverviewRows(std::unique_ptr<image::RowReader> source, int level) {
  for (int k = 0; k < level; ++k) source = std::make_unique<HalvedRows>(std::move(source));
  return source;
}

}  // namespace karovel::rmp
