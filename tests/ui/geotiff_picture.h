/*
 * Writes the pattern picture as a three-band byte GeoTIFF with a north-up geotransform and a UTM
 * spatial reference, giving GDAL commands a georeferenced file to open.
 */
#pragma once
// A georeferenced picture for the window's GDAL commands: a pattern in UTM zone 32, 5 m pixels.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <string>

#include "tests/support/image_writers.h"

namespace karovel::testing {

inline void WriteUtmGeoTiff(const std::string& path, int width, int height) {
  GDALAllRegister();
  const RgbImage image = PatternImage(width, height);
  GDALDatasetH out =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), width, height, 3, GDT_Byte, nullptr);
  ASSERT_NE(out, nullptr);
  // Pixel-interleaved RGB: 3 bytes between pixels, 3 * width between rows and 1 between bands.
  ASSERT_EQ(GDALDatasetRasterIO(out, GF_Write, 0, 0, width, height, const_cast<uint8_t*>(image.pixels.data()),
                                width, height, GDT_Byte, 3, nullptr, 3, 3 * width, 1),
            CE_None);
  // Top-left corner at easting 680000, northing 5375000; pixel (10, 20) starts at 680050, 5374900.
  double gt[6] = {680000, 5, 0, 5375000, 0, -5};
  GDALSetGeoTransform(out, gt);
  OGRSpatialReference utm;
  utm.importFromEPSG(32632);
  GDALSetSpatialRef(out, OGRSpatialReference::ToHandle(&utm));
  GDALClose(out);
}

}  // namespace karovel::testing
