#pragma once
// Test pictures that know where they lie: map-like pictures with coloured marks at known coordinates,
// rendered for any pixel-to-coordinates placement, written with GDAL or our test encoders, and the
// search for a mark in a decoded picture.
#include <gdal.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "image/working_bitmap.h"
#include "tests/support/image_writers.h"

namespace karovel::georef::testing {

using karovel::testing::RgbImage;

struct Mark {
  double lon, lat;
  std::array<uint8_t, 3> colour;
};

// Longitude/latitude of a continuous pixel position (x, y from the picture's top-left corner).
using Placement = std::function<void(double x, double y, double& lon, double& lat)>;

// White picture with a disc of radiusMetres around each mark (pixel centres decide), and a grey
// graticule every 0.01 degree so that resampling has edges to work on.
RgbImage RenderMap(int width, int height, const Placement& place, const std::vector<Mark>& marks,
                   double radiusMetres);

// Placement by a geotransform in EPSG:4326.
Placement AffinePlacement(const std::array<double, 6>& gt);
// Placement by a geotransform in the coordinate system srs ("EPSG:32632" and the like).
Placement ProjectedPlacement(const std::array<double, 6>& gt, const std::string& srs);
// The continuous pixel position of (lon, lat) in a picture placed by gt in srs.
void PixelOf(const std::array<double, 6>& gt, const std::string& srs, double lon, double lat, double& x,
             double& y);

// A GeoTIFF placed by GCPs alone at the given pixels, their coordinates (in srs) from place.
void WriteGeoTiffWithGcpsAt(const std::string& path, const RgbImage& image,
                            const std::vector<std::array<double, 2>>& pixels, const Placement& place,
                            const std::string& srs);
// Writes the picture with a GDAL driver ("GTiff", ...); gt and srs may be left out (nullptr, "").
void WriteWithGdal(const std::string& path, const char* driver, const RgbImage& image, const double* gt,
                   const std::string& srs);
// A GeoTIFF without a geotransform, placed by GCPs at its four corners and its centre whose coordinates
// in srs come from gt.
void WriteGeoTiffWithGcps(const std::string& path, const RgbImage& image, const std::array<double, 6>& gt,
                          const std::string& srs);
// A GeoTIFF of width x height pixels whose bands hold the given samples (one vector a band, row by row)
// as type; noData (may be null) is set on every band, and alpha makes the last band an alpha band.
void WriteBandsGeoTiff(const std::string& path, int width, int height,
                       const std::vector<std::vector<double>>& bands, GDALDataType type,
                       const std::array<double, 6>& gt, const std::string& srs, const double* noData,
                       bool alpha);
// A GeoTIFF of that size whose pixels are never written (sparse), for size checks.
void WriteSparseGeoTiff(const std::string& path, int width, int height, const std::array<double, 6>& gt,
                        const std::string& srs);
// The world file of gt (pixel-centre form).
std::string WorldFileText(const std::array<double, 6>& gt);
// The ESRI-style WKT of srs, as a .prj holds it.
std::string PrjText(const std::string& srs);

// The centre (pixel centres averaged) of the pixels within `window` of (x, y) whose colour is near the
// mark's; false when there are none.
bool FindMark(const image::WorkingBitmap& picture, const Mark& mark, double x, double y, int window,
              double& foundX, double& foundY);

// Expects each mark in picture within half a pixel of where entry's calibration puts its coordinates (its
// longitude taken within 180 degrees of the picture's origin, as a map across longitude 180 needs).
void ExpectMarksWhereCalibrated(const catalogue::MapEntry& entry, const image::WorkingBitmap& picture,
                                const std::vector<Mark>& marks);

// The RMP tiles of a calibrated map's picture, decoded and joined into one picture, with the mosaic
// position of (lon, lat): where a receiver shows that coordinate.
struct TileMosaic {
  image::WorkingBitmap picture;
  double firstLon = 0, firstLat = 0;  // top-left corner of the first tile
  double lonPerPixel = 0, latPerPixel = 0;
  void Position(double lon, double lat, double& x, double& y) const {
    x = (lon - firstLon) / lonPerPixel;
    y = (lat - firstLat) / latPerPixel;
  }
};
TileMosaic MosaicOfTiles(const catalogue::MapEntry& entry, const image::WorkingBitmap& picture,
                         const std::string& scratchFolder);

}  // namespace karovel::georef::testing
