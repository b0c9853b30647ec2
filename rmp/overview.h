#pragma once
// Overview layers: a map at 2, 4 or 8 times its degrees per pixel, so that a receiver zoomed out still
// shows it. Each overview pixel is the mean of the picture pixels its area covers.
#include <cstdint>
#include <memory>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "image/row_reader.h"

namespace karovel::rmp {

constexpr int MaxOverviews = 3;

// The map entry of overview level (1 to MaxOverviews) of a width x height picture: the same origin,
// 2^level times the degrees per pixel, the picture's size divided by 2^level and rounded up, its border
// scaled with it.
catalogue::MapEntry OverviewEntry(const catalogue::MapEntry& entry, int level);

// The rows of a picture at half its size: each pixel the mean of the 2 x 2 pixels it covers (of those
// the picture has, at an odd edge).
class HalvedRows : public image::RowReader {
 public:
  explicit HalvedRows(std::unique_ptr<image::RowReader> source);
  int32_t ReadRows(uint8_t* out, int32_t count) override;

 private:
  std::unique_ptr<image::RowReader> source_;
  std::vector<uint8_t> pair_;  // two source rows
  int32_t next_ = 0;           // the next row given
};

// The rows of overview level of a picture read by rows.
std::unique_ptr<image::RowReader> OverviewRows(std::unique_ptr<image::RowReader> source, int level);

}  // namespace karovel::rmp
