/*
 * Splits each map whose picture crosses longitude 180 (or -180) into a west and an east map.
 * LineColumn finds the crossing column and the longitude shift of the far side. SplitAt180 counts
 * the parts, then AddPart copies each map's entry, point and grid rows into the next slot of a new
 * catalogue. PartRows and CopyPart give a part's pixel columns, streamed or from memory.
 */
#include "rmp/map_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rmp/map_face.h"

namespace karovel::rmp {

namespace {

// The column at which map e's picture meets longitude 180 (or -180), and the shift of the longitudes of
// the part beyond it; 0 when the picture stays on one side within half a pixel.
int32_t LineColumn(const catalogue::MapEntry& e, double& eastShift, double& westShift) {
  eastShift = westShift = 0;
  // Uncalibrated maps, a degrees-per-pixel that is not positive (NaN included) or a non-finite
  // origin are never split.
  if (!e.calibrated || !(e.lonPerPixel > 0) || !std::isfinite(e.originLon)) return 0;
  const double half = e.LonSpan(0.5), east = e.Lon(e.imageWidth);
  double line = 0;
  // east is the right edge's longitude; past 180 by more than half a pixel, the part east of 180
  // moves by -360, while a start west of -180 instead moves the western part by +360.
  if (east - 180 > half && e.originLon < 180) {
    line = 180, eastShift = -360;
  } else if (-180 - e.originLon > half && east > -180) {
    line = -180, westShift = 360;
  } else {
    return 0;
  }
  const double c = std::round(e.X(line));
  // A line that rounds onto the picture's first or last edge would leave one side empty, so it
  // gives 0.
  return c > 0 && c < e.imageWidth ? int32_t(c) : 0;
}

// The map's own border moved into the part, or the part's frame.
std::vector<catalogue::PixelPoint> PartBorder(const catalogue::MapEntry& e, int32_t first, int32_t width) {
  if (!HasFace(e)) {
    const double w = width, h = e.imageHeight;
    return {{0, 0}, {w, 0}, {w, h}, {0, h}};
  }
  return catalogue::CroppedPositions(e.border, {double(first), 0});
}

// Columns first .. first + width - 1 of a map, their longitudes shifted by shift, named by side (nullptr:
// the whole map under its own name).
struct Cut {
  int map = 0;
  int32_t first = 0, width = 0;
  double shift = 0;
  const char* side = nullptr;
};

void AddPart(const catalogue::MapCatalogue& from, const Cut& cut, PartedCatalogue& to) {
  const int map = cut.map;
  const int32_t first = cut.first, width = cut.width;
  const char* side = cut.side;
  const int k = int(to.parts.size());
  catalogue::MapEntry e = from.entries[size_t(map)];
  e.SetPlacement(e.PartFrom(first, cut.shift));
  e.border = PartBorder(from.entries[size_t(map)], first, width);
  e.imageWidth = width;
  // entries and points are written at index k rather than appended, so they must already hold that
  // slot; grid rows sit one past the map's index.
  to.catalogue.entries[size_t(k)] = e;
  to.catalogue.points[size_t(k)] = from.points[size_t(map)];
  for (int c = 0; c < from.grid1.ColumnCount(); ++c)
    to.catalogue.grid1.SetCell(k + 1, c, from.grid1.Cell(map + 1, c));
  for (int c = 0; c < from.grid2.ColumnCount(); ++c)
    to.catalogue.grid2.SetCell(k + 1, c, from.grid2.Cell(map + 1, c));
  if (side) to.catalogue.grid1.SetCell(k + 1, catalogue::ColName, from.Name(map) + "-" + side);
  // Width 0 marks an unsplit map that keeps all its columns.
  to.parts.push_back({map, first, side ? width : 0});
}

}  // namespace

std::unique_ptr<PartedCatalogue> SplitAt180(const catalogue::MapCatalogue& catalogue) {
  int count = 0;
  double eastShift = 0, westShift = 0;
  for (int i = 0; i < catalogue.mapCount; ++i)
    count += LineColumn(catalogue.entries[size_t(i)], eastShift, westShift) > 0 ? 2 : 1;
  if (count == catalogue.mapCount || count > catalogue::MaxMaps) return nullptr;
  auto parted = std::make_unique<PartedCatalogue>();
  // Each grid keeps at least count + 1 rows, since the parts' rows are one past their index.
  parted->catalogue.grid1.SetRowCount(std::max(catalogue.grid1.RowCount(), count + 1));
  parted->catalogue.grid2.SetRowCount(std::max(catalogue.grid2.RowCount(), count + 1));
  parted->catalogue.decimalSeparator = catalogue.decimalSeparator;
  for (int i = 0; i < catalogue.mapCount; ++i) {
    const catalogue::MapEntry& e = catalogue.entries[size_t(i)];
    // LineColumn resets both shifts on each call, so each map's split uses its own.
    const int32_t c = LineColumn(e, eastShift, westShift);
    if (c == 0) {
      AddPart(catalogue, {i, 0, e.imageWidth, 0, nullptr}, *parted);
      continue;
    }
    AddPart(catalogue, {i, 0, c, westShift, "west"}, *parted);
    // c 600 in a 1000-wide picture gives a west part of columns 0 .. 599 and an east part of 600
    // .. 999, west first.
    AddPart(catalogue, {i, c, e.imageWidth - c, eastShift, "east"}, *parted);
  }
  parted->catalogue.mapCount = count;
  return parted;
}

PartRows::PartRows(std::unique_ptr<image::RowReader> rows, const MapPart& part)
    : RowReader(part.width, rows->Height()),
      rows_(std::move(rows)),
      first_(part.first),
      row_(size_t(rows_->Width()) * 3) {}

int32_t PartRows::ReadRows(uint8_t* out, int32_t count) {
  int32_t given = 0;
  for (; given < count; ++given) {
    // One full source row at a time goes into row_; a failure (-1) is passed on, and an end (0)
    // stops with the rows given so far.
    const int32_t got = rows_->ReadRows(row_.data(), 1);
    if (got < 0) return -1;
    if (got == 0) break;
    std::memcpy(out + size_t(given) * size_t(Width()) * 3, row_.data() + size_t(first_) * 3,
                size_t(Width()) * 3);
  }
  return given;
}

bool CopyPart(const image::WorkingBitmap& picture, const MapPart& part, image::WorkingBitmap& out) {
  if (part.first + part.width > picture.width || !image::AllocateBitmap(out, part.width, picture.height))
    return false;
  for (int32_t y = 0; y < picture.height; ++y)
    std::memcpy(out.Row(y), picture.Row(y) + size_t(part.first) * 3, size_t(part.width) * 3);
  return true;
}

}  // namespace karovel::rmp
