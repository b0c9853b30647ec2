#pragma once
// Resampling a georeferenced raster into a north-up picture on a latitude/longitude grid (EPSG:4326),
// keeping the source's resolution, and writing it as an 8-bit RGB GeoTIFF completely or not at all.
#include <gdal.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/progress.h"
#include "catalogue/map_catalogue.h"
#include "georef/band_warp.h"
#include "image/row_reader.h"

namespace karovel::georef {

// lon = gt[0] + x gt[1] + y gt[2], lat = gt[3] + x gt[4] + y gt[5] (x, y from the top-left corner).
using GeoTransform = std::array<double, 6>;

// The output raster: north-up (latPerPixel negative), origin at the corner of its first pixel.
struct NorthUpGrid : catalogue::Placement {
  int64_t width = 0, height = 0;
};

// Which source bands become red, green and blue (1-based; a grey picture repeats its band), and the
// alpha band (0: none) whose transparent parts become black.
struct BandMap {
  std::array<int, 3> rgb{1, 2, 3};
  int alpha = 0;
  // The map's face in the source's pixels (three corners or more), or empty for the whole picture:
  // pixels whose centres lie outside it are left out before the warp resamples, so none is blended
  // into the face's edge.
  std::vector<catalogue::PixelPoint> face;
};

// The GeoTIFF a warp writes, compressed (Deflate, lossless: a third of the size or less) or raw (quicker
// to write and to read back).
struct NorthUpTarget {
  std::string path;
  bool compressed = true;
};

// Where a source lies and in which coordinate system (WKT; empty when the dataset's own is meant).
struct SourceGeoref {
  GDALDatasetH dataset = nullptr;
  std::string srsWkt;
  // For a source placed by GCPs: GDAL's MAX_GCP_ORDER (1 to 3, -1 a thin-plate spline, 0 GDAL's choice).
  int gcpOrder = 0;
};

// Where a source lies on latitude/longitude: the bounds of its warped outline, and the lengths of one
// source pixel's steps in longitude and latitude at its centre (so a north-up source keeps its own
// scales).
// A source whose outline goes round a pole or crosses longitude 180 has longitudes in two ranges:
// poleInside is 1 (North Pole) or -1 (South Pole) when the source shows a pole, and acrossAntimeridian
// says that its outline crosses longitude 180 (its west and east then run from about 0 to 360).
struct NorthUpExtent {
  double west = 0, south = 0, east = 0, north = 0;
  double lonStep = 0, latStep = 0;
  int poleInside = 0;
  bool acrossAntimeridian = false;
};

// The extent of the whole source; false with error set when its coordinate system cannot be transformed.
bool PlanNorthUp(const SourceGeoref& source, NorthUpExtent& extent, std::string& error);

// Moves source pixel positions (x, y from the top-left corner) to where they lie: longitude in x, latitude
// in y, as the warp places them. False when one of them cannot be moved.
bool SourceToLonLat(const SourceGeoref& source, std::vector<double>& x, std::vector<double>& y);

// Warps the source onto grid (bilinear; outside the source black) and writes the GeoTIFF to path
// through a temporary file in the same folder that is renamed at the end; on failure nothing is left and
// error tells why. progress (may be null) climbs from 0 to 100 while the picture is resampled; a cancel
// through it throws Cancelled, leaving nothing (as StreamWarpToGeoTiff does).
bool WarpToGeoTiff(const SourceGeoref& source, const BandMap& bands, const NorthUpGrid& grid,
                   const std::string& path, Progress* progress, std::string& error);
bool WarpToGeoTiff(const SourceGeoref& source, const BandMap& bands, const NorthUpGrid& grid,
                   const NorthUpTarget& target, Progress* progress, std::string& error);

// Where the centre of each pixel of grid lies in a source placed by the affine placement; false when the
// placement has no inverse.
bool SourceMappingOf(const GeoTransform& placement, const NorthUpGrid& grid, SourceMapping& map);

// Declined: the source is not one the streamed warp takes (nothing written, error empty).
enum class StreamedWarp { Written, SourceFailed, Failed, Declined };

// Warps a picture placed on latitude/longitude by an affine placement (pixel -> lon/lat) onto grid as
// WarpToGeoTiff does, reading it once top to bottom and holding only the rows the current band of
// output rows needs. SourceFailed: the source could not be read to its end (nothing written, error
// empty); Failed: error tells why.
StreamedWarp StreamWarpToGeoTiff(image::RowReader& source, const GeoTransform& placement,
                                 const NorthUpGrid& grid, const std::string& path, Progress* progress,
                                 std::string& error);

// Warps a georeferenced source as WarpToGeoTiff does, but reads it once top to bottom through GDAL and
// resamples it by bands with our own bilinear kernel, the placement interpolated within a mesh of exact
// positions, so that memory does not grow with the picture. Declined for a source with an alpha band or
// a face, one turned by more than about 11 degrees against north (whose kernel GDAL's warper widens), and
// one whose placement the mesh cannot follow to a twentieth of a pixel; the caller then uses
// WarpToGeoTiff. Otherwise as WarpToGeoTiff (Failed with error set; a cancel throws Cancelled).
StreamedWarp StreamSourceToGeoTiff(const SourceGeoref& source, const BandMap& bands, const NorthUpGrid& grid,
                                   const NorthUpTarget& target, Progress* progress, std::string& error);

}  // namespace karovel::georef
