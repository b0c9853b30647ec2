#pragma once
// Bilinear resampling of a picture read top to bottom into a north-up picture, band of rows by band of
// rows, when the output pixels map to the source's affinely (a picture placed by an affine fit) or
// nearly so (a projected picture, by a mesh of exact positions). Only the source rows the current
// output band needs are held, in a ring.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/progress.h"
#include "image/row_reader.h"

namespace karovel::georef {

// The source position (continuous, from its top-left corner) of the centre of output pixel (i, j):
// x = x0 + xi (i + 0.5) + xj (j + 0.5), y likewise.
struct SourceMapping {
  double x0 = 0, xi = 0, xj = 0;
  double y0 = 0, yi = 0, yj = 0;
};

// Where output pixels lie in the source when that is not affine: the source positions of output points
// every `step` pixels across and down from the output's top-left corner (node (c, r) at output position
// (c step, r step)), bilinear between them. step divides WarpBandRows.
struct SourceMesh {
  int32_t step = 0;
  int64_t columns = 0, rows = 0;  // nodes across and down, reaching to or past the output's last pixel
  std::vector<double> x, y;       // node (c, r) at r * columns + c
};

// Rows of one output band.
constexpr int32_t WarpBandRows = 64;

// Receives the output bands (firstRow, rows, rows x width x 3 bytes), top to bottom or bottom to top
// (the order that reads the source downwards); false stops the warp.
using BandSink = std::function<bool(int64_t firstRow, int32_t rows, const uint8_t* pixels)>;

enum class BandWarpResult { Done, SourceFailed, SinkFailed };

// Output rows [firstRow, firstRow + rows).
struct OutputBand {
  int64_t firstRow = 0;
  int32_t rows = 0;
};

// Source rows [first, last).
struct SourceRows {
  int32_t first = 0, last = 0;
};

// The source rows that an output band of width pixels reads.
SourceRows SourceRowsOfBand(const SourceMapping& map, int64_t width, const OutputBand& band,
                            int32_t sourceHeight);

// The rows the ring holds: the most any band and its successor need together (at most the source's
// height). A source turned by an angle a needs about width |sin a| + 64 rows.
int32_t WindowRows(const SourceMapping& map, int64_t width, int64_t height, int32_t sourceHeight);

// Resamples the source (bilinear; a pixel whose centre maps outside the source is black, the source's
// edge pixels extend half a pixel outwards as GDAL's warper does) onto width x height output pixels,
// using every core. progress (may be null) climbs to 100 as bands are done, from this thread only; its
// CheckCancel after each band throws Cancelled.
BandWarpResult WarpByBands(image::RowReader& source, const SourceMapping& map, int64_t width, int64_t height,
                           const BandSink& sink, Progress* progress);
// The same with positions from a mesh of at least width x height output pixels.
BandWarpResult WarpByBands(image::RowReader& source, const SourceMesh& mesh, int64_t width, int64_t height,
                           const BandSink& sink, Progress* progress);

}  // namespace karovel::georef
