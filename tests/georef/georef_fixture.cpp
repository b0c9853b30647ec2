/*
 * Builds georeferenced test pictures and checks where marks end up in them. RenderMap samples a
 * Placement at every pixel centre to paint a grey graticule and coloured discs. AffinePlacement
 * and ProjectedPlacement make placements from a geotransform, the second through an OGR
 * transformation to EPSG:4326, and PixelOf inverts one. The writers load the picture into a GDAL
 * in-memory dataset, attach a geotransform, a spatial reference or GCPs, and copy it to a file
 * driver. FindMark and ExpectMarksWhereCalibrated find marks by colour and compare them with an
 * entry's calibration, and MosaicOfTiles joins the decoded RMP tiles of an entry.
 */
#include "tests/georef/georef_fixture.h"

#include <cpl_conv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <memory>

#include "base/progress.h"
#include "image/image_loader.h"
#include "rmp/tile_data.h"
#include "tests/support/temp_dir.h"

namespace karovel::georef::testing {

namespace {

// Approximate metres per degree, close enough to size discs and lines in metres; longitude shrinks
// with cos(lat), e.g. at 50 N about 111320 * 0.643 ≈ 71560 m.
constexpr double MetresPerDegreeLat = 110574.0;
double MetresPerDegreeLon(double lat) { return 111320.0 * std::cos(lat * M_PI / 180); }

OGRSpatialReference Srs(const std::string& definition) {
  OGRSpatialReference srs;
  EXPECT_EQ(srs.SetFromUserInput(definition.c_str()), OGRERR_NONE) << definition;
  // Traditional GIS order keeps x as longitude or easting even for EPSG:4326, which every
  // Transform call and Placement here relies on.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

// The shared_ptr carries this deleter so that copies of a Placement's std::function share one
// transformation, freed with the last copy.
struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* t) const { OGRCoordinateTransformation::DestroyCT(t); }
};
using Transform = std::shared_ptr<OGRCoordinateTransformation>;

Transform Between(const std::string& from, const std::string& to) {
  OGRSpatialReference a = Srs(from), b = Srs(to);
  return Transform(OGRCreateCoordinateTransformation(&a, &b), TransformDeleter());
}

// The picture as a GDAL dataset in memory; nullptr when GDAL cannot make it.
GDALDatasetH MemPicture(const RgbImage& image) {
  // Registers the drivers so that GDALGetDriverByName finds "MEM".
  GDALAllRegister();
  GDALDatasetH mem =
      GDALCreate(GDALGetDriverByName("MEM"), "", image.width, image.height, 3, GDT_Byte, nullptr);
  // The buffer is interleaved RGB: pixel spacing 3, line spacing 3 * width, band spacing 1. A
  // failed write closes the dataset and yields nullptr, the same as a failed create.
  if (mem && GDALDatasetRasterIO(mem, GF_Write, 0, 0, image.width, image.height,
                                 const_cast<uint8_t*>(image.pixels.data()), image.width, image.height,
                                 GDT_Byte, 3, nullptr, 3, 3 * image.width, 1) != CE_None) {
    GDALClose(mem);
    mem = nullptr;
  }
  return mem;
}

// Writes mem to path through driver, then closes mem.
void CopyAndClose(GDALDatasetH mem, const char* driver, const std::string& path) {
  // mem is closed whether or not the copy worked; ASSERT_NE then returns from this function, so
  // out is closed only when it exists.
  GDALDatasetH out =
      GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), mem, FALSE, nullptr, nullptr, nullptr);
  GDALClose(mem);
  ASSERT_NE(out, nullptr) << path;
  GDALClose(out);
}

}  // namespace

RgbImage RenderMap(int width, int height, const Placement& place, const std::vector<Mark>& marks,
                   double radiusMetres) {
  // Starts all white; the size is computed in size_t so that width * height * 3 cannot overflow
  // int.
  RgbImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3, 255)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double lon = 0, lat = 0;
      // Each pixel takes the colour of where its centre lies, matching the continuous positions of
      // Placement.
      place(x + 0.5, y + 0.5, lon, lat);
      uint8_t* p = image.At(x, y);
      const double mLon = MetresPerDegreeLon(lat);
      // std::remainder gives the signed distance to the nearest multiple of 0.01 degree; in
      // metres, the nearer line turns the pixel grey when under 3 m. E.g. lat 50.0004 gives 0.0004
      // * 110574 ≈ 44 m, no line.
      const double toLine = std::fmin(std::fabs(std::remainder(lon, 0.01)) * mLon,
                                      std::fabs(std::remainder(lat, 0.01)) * MetresPerDegreeLat);
      if (toLine < 3) p[0] = p[1] = p[2] = 160;
      for (const Mark& m : marks) {
        // Where discs overlap, the later mark in the list paints over the earlier.
        if (std::hypot((lon - m.lon) * mLon, (lat - m.lat) * MetresPerDegreeLat) > radiusMetres) continue;
        p[0] = m.colour[0], p[1] = m.colour[1], p[2] = m.colour[2];
      }
    }
  }
  return image;
}

Placement AffinePlacement(const std::array<double, 6>& gt) {
  // gt is captured by value, so the placement outlives the caller's array.
  return [gt](double x, double y, double& lon, double& lat) {
    lon = gt[0] + x * gt[1] + y * gt[2];
    lat = gt[3] + x * gt[4] + y * gt[5];
  };
}

Placement ProjectedPlacement(const std::array<double, 6>& gt, const std::string& srs) {
  // Created once here rather than per pixel, and shared by every copy of the returned placement.
  Transform toLonLat = Between(srs, "EPSG:4326");
  return [gt, toLonLat](double x, double y, double& lon, double& lat) {
    lon = gt[0] + x * gt[1] + y * gt[2];
    lat = gt[3] + x * gt[4] + y * gt[5];
    EXPECT_TRUE(toLonLat->Transform(1, &lon, &lat));
  };
}

void PixelOf(const std::array<double, 6>& gt, const std::string& srs, double lon, double lat, double& x,
             double& y) {
  double e = lon, n = lat;
  // Only this exact spelling skips the transformation; any other definition goes through Between.
  if (srs != "EPSG:4326") {
    EXPECT_TRUE(Between("EPSG:4326", srs)->Transform(1, &e, &n));
  }
  double inverse[6];
  const double forward[6] = {gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]};
  // GDALInvGeoTransform takes a non-const array, hence the copy; it fails for a geotransform with
  // zero determinant. E.g. LonLat with lon 10.01, lat 49.99 gives x = 0.01 / 1e-4 = 100, y = -0.01
  // / -6.5e-5 ≈ 153.8.
  ASSERT_TRUE(GDALInvGeoTransform(const_cast<double*>(forward), inverse));
  x = inverse[0] + e * inverse[1] + n * inverse[2];
  y = inverse[3] + e * inverse[4] + n * inverse[5];
}

void WriteWithGdal(const std::string& path, const char* driver, const RgbImage& image, const double* gt,
                   const std::string& srs) {
  GDALDatasetH mem = MemPicture(image);
  ASSERT_NE(mem, nullptr);
  // A null gt leaves the file without a geotransform, and an empty srs leaves it without a spatial
  // reference.
  if (gt) GDALSetGeoTransform(mem, const_cast<double*>(gt));
  if (!srs.empty()) {
    OGRSpatialReference s = Srs(srs);
    GDALSetSpatialRef(mem, OGRSpatialReference::ToHandle(&s));
  }
  CopyAndClose(mem, driver, path);
}

void WriteGeoTiffWithGcps(const std::string& path, const RgbImage& image, const std::array<double, 6>& gt,
                          const std::string& srs) {
  const double w = image.width, h = image.height;
  // The four frame corners in edge coordinates (w and h, not w - 1) and the centre.
  WriteGeoTiffWithGcpsAt(path, image, {{0, 0}, {w, 0}, {0, h}, {w, h}, {w / 2, h / 2}}, AffinePlacement(gt),
                         srs);
}

void WriteGeoTiffWithGcpsAt(const std::string& path, const RgbImage& image,
                            const std::vector<std::array<double, 2>>& pixels, const Placement& place,
                            const std::string& srs) {
  GDALDatasetH mem = MemPicture(image);
  ASSERT_NE(mem, nullptr);
  const int count = int(pixels.size());
  std::vector<GDAL_GCP> gcps(pixels.size());
  // GDALInitGCPs fills each GCP's id and info strings, which GDALDeinitGCPs frees once
  // GDALSetGCPs2 has taken the points.
  GDALInitGCPs(count, gcps.data());
  for (size_t k = 0; k < gcps.size(); ++k) {
    const double x = pixels[k][0], y = pixels[k][1];
    gcps[k].dfGCPPixel = x, gcps[k].dfGCPLine = y;
    place(x, y, gcps[k].dfGCPX, gcps[k].dfGCPY);
  }
  OGRSpatialReference s = Srs(srs);
  ASSERT_EQ(GDALSetGCPs2(mem, count, gcps.data(), OGRSpatialReference::ToHandle(&s)), CE_None);
  GDALDeinitGCPs(count, gcps.data());
  CopyAndClose(mem, "GTiff", path);
  // The file holds GCPs alone, as a scanner's or a GIS's georeferenced-by-points export does.
  GDALDatasetH back = GDALOpen(path.c_str(), GA_ReadOnly);
  ASSERT_NE(back, nullptr);
  double read[6];
  EXPECT_EQ(GDALGetGCPCount(back), count);
  // GDALGetGeoTransform fails when the file holds no geotransform, which shows the importer must
  // place it by the GCPs.
  EXPECT_NE(GDALGetGeoTransform(back, read), CE_None);
  GDALClose(back);
}

void WriteBandsGeoTiff(const std::string& path, int width, int height,
                       const std::vector<std::vector<double>>& bands, GDALDataType type,
                       const std::array<double, 6>& gt, const std::string& srs, const double* noData,
                       bool alpha) {
  GDALAllRegister();
  GDALDatasetH mem =
      GDALCreate(GDALGetDriverByName("MEM"), "", width, height, int(bands.size()), type, nullptr);
  ASSERT_NE(mem, nullptr);
  for (size_t b = 0; b < bands.size(); ++b) {
    GDALRasterBandH band = GDALGetRasterBand(mem, int(b) + 1);
    // Samples are passed as doubles and GDAL converts each one to the band's type as it writes.
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, width, height, const_cast<double*>(bands[b].data()), width,
                           height, GDT_Float64, 0, 0),
              CE_None);
    if (noData) GDALSetRasterNoDataValue(band, *noData);
  }
  // The alpha band is always the last band given.
  if (alpha) GDALSetRasterColorInterpretation(GDALGetRasterBand(mem, int(bands.size())), GCI_AlphaBand);
  double transform[6] = {gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]};
  GDALSetGeoTransform(mem, transform);
  OGRSpatialReference s = Srs(srs);
  GDALSetSpatialRef(mem, OGRSpatialReference::ToHandle(&s));
  CopyAndClose(mem, "GTiff", path);
}

void WriteSparseGeoTiff(const std::string& path, int width, int height, const std::array<double, 6>& gt,
                        const std::string& srs) {
  GDALAllRegister();
  // SPARSE_OK lets unwritten blocks stay out of the file, so even 30000 x 30000 pixels costs
  // little disk; nothing is ever written to the bands.
  const char* options[] = {"SPARSE_OK=TRUE", "TILED=YES", "BIGTIFF=YES", nullptr};
  GDALDatasetH out = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), width, height, 3, GDT_Byte,
                                const_cast<char**>(options));
  ASSERT_NE(out, nullptr);
  double transform[6] = {gt[0], gt[1], gt[2], gt[3], gt[4], gt[5]};
  GDALSetGeoTransform(out, transform);
  OGRSpatialReference s = Srs(srs);
  GDALSetSpatialRef(out, OGRSpatialReference::ToHandle(&s));
  GDALClose(out);
}

std::string WorldFileText(const std::array<double, 6>& gt) {
  char text[256];
  // World-file order is x step, row rotation, column rotation, y step, then the centre of the
  // top-left pixel: the corner plus half a step on both axes. E.g. LonLat gives 10.00005 and
  // 49.9999675.
  std::snprintf(text, sizeof text, "%.12f\n%.12f\n%.12f\n%.12f\n%.12f\n%.12f\n", gt[1], gt[4], gt[2], gt[5],
                gt[0] + gt[1] / 2 + gt[2] / 2, gt[3] + gt[4] / 2 + gt[5] / 2);
  return text;
}

std::string PrjText(const std::string& srs) {
  OGRSpatialReference s = Srs(srs);
  char* wkt = nullptr;
  const char* options[] = {"FORMAT=WKT1_ESRI", nullptr};
  s.exportToWkt(&wkt, options);
  // A failed export leaves wkt null, which gives empty text.
  std::string text = wkt ? wkt : "";
  CPLFree(wkt);
  return text;
}

bool FindMark(const image::WorkingBitmap& picture, const Mark& mark, double x, double y, int window,
              double& foundX, double& foundY) {
  double sx = 0, sy = 0, n = 0;
  // A square of 2 * window + 1 pixels around (x, y) truncated toward zero; pixels outside the
  // picture are skipped.
  for (int py = int(y) - window; py <= int(y) + window; ++py) {
    for (int px = int(x) - window; px <= int(x) + window; ++px) {
      if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
      const uint8_t* p = picture.Row(py) + size_t(px) * 3;
      int distance = 0;
      for (int c = 0; c < 3; ++c) distance += std::abs(int(p[c]) - int(mark.colour[size_t(c)]));
      // The summed channel difference allows JPEG and resampling blur: red (255, 0, 0) matches
      // (210, 30, 30) at 105 but not graticule grey at 575.
      if (distance > 120) continue;
      sx += px + 0.5, sy += py + 0.5, n += 1;
    }
  }
  if (n == 0) return false;
  foundX = sx / n, foundY = sy / n;
  return true;
}

void ExpectMarksWhereCalibrated(const catalogue::MapEntry& entry, const image::WorkingBitmap& picture,
                                const std::vector<Mark>& marks) {
  for (const Mark& m : marks) {
    // Shifts the mark by whole turns to lie within 180 degrees of the origin: origin -95.1 and
    // mark 264.92 give a rounded ratio of 1, so the mark becomes -95.08.
    const double lon = m.lon - 360 * std::nearbyint((m.lon - entry.originLon) / 360);
    // latPerPixel is negative for a north-up picture, so y grows southward.
    const double x = (lon - entry.originLon) / entry.lonPerPixel,
                 y = (m.lat - entry.originLat) / entry.latPerPixel;
    double fx = 0, fy = 0;
    ASSERT_TRUE(FindMark(picture, m, x, y, 8, fx, fy)) << "no mark near " << x << ", " << y;
    EXPECT_NEAR(fx, x, 0.5);
    EXPECT_NEAR(fy, y, 0.5);
  }
}

TileMosaic MosaicOfTiles(const catalogue::MapEntry& entry, const image::WorkingBitmap& picture,
                         const std::string& scratchFolder) {
  Progress progress;
  const rmp::TileData tiles = rmp::BuildTileData(entry, picture, 1, progress, 1);
  TileMosaic mosaic;
  const rmp::TileGrid& g = tiles.grid;
  EXPECT_TRUE(
      image::AllocateBitmap(mosaic.picture, int64_t(g.tilesAcross) * 256, int64_t(g.tilesDown) * 256));
  const std::string tilePath = scratchFolder + "/tile.jpg";
  for (size_t t = 0; t < tiles.table.size(); ++t) {
    const rmp::TileRecord& record = tiles.table[t];
    // Each tile's record data holds 4 bytes before its JPEG, which are skipped.
    const uint8_t* jpeg = tiles.buffer.data() + record.dataOffset + 4;
    // DecodeImageFile reads from a path, so every tile passes through the same scratch file,
    // overwritten each time.
    karovel::testing::WriteFile(tilePath, std::vector<uint8_t>(jpeg, jpeg + record.jpegLength));
    image::WorkingBitmap tile;
    EXPECT_NE(image::DecodeImageFile(tilePath, tile), nullptr);
    // The table is taken as rows of tilesAcross tiles, each tile 256 pixels square.
    const int a = int(t % size_t(g.tilesAcross)), b = int(t / size_t(g.tilesAcross));
    for (int row = 0; row < 256; ++row)
      std::copy(tile.Row(row), tile.Row(row) + 256 * 3,
                mosaic.picture.Row(b * 256 + row) + size_t(a) * 256 * 3);
  }
  // Tile columns count east from -180 and tile rows south from 90, giving the first tile's
  // top-left corner.
  mosaic.firstLon = -180 + g.firstColumn * g.tileLonSpan;
  mosaic.firstLat = 90 - g.firstRow * g.tileLatSpan;
  // The mosaic keeps the entry's pixel size, so Position turns a coordinate into mosaic pixels.
  mosaic.lonPerPixel = entry.lonPerPixel;
  mosaic.latPerPixel = entry.latPerPixel;
  return mosaic;
}

}  // namespace karovel::georef::testing
