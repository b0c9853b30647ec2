#pragma once
// What every GDAL call of ours needs: the drivers registered once, datasets closed by RAII, and GDAL's
// error reports kept for our own messages instead of printed on stderr.
#include <gdal.h>
#include <ogr_spatialref.h>

#include <memory>
#include <string>

namespace karovel::georef {

// Registers GDAL's drivers the first time it is called (thread-safe).
void InitGdal();

struct DatasetCloser {
  void operator()(void* dataset) const {
    if (dataset) GDALClose(dataset);
  }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

// While it lives, GDAL's errors on this thread are kept (the first failure's text) and not printed.
class GdalErrors {
 public:
  GdalErrors();
  ~GdalErrors();
  GdalErrors(const GdalErrors&) = delete;
  GdalErrors& operator=(const GdalErrors&) = delete;

  bool Failed() const { return failed_; }
  // The first failure's text, or fallback when GDAL said nothing.
  std::string Text(const std::string& fallback) const;
  void Reset();

 private:
  static void CPL_STDCALL Handler(CPLErr level, CPLErrorNum number, const char* text);
  bool failed_ = false;
  std::string first_;
};

// Whether path names something other than a regular file (a named pipe, a device, a folder), which a
// reader must never open: reading a pipe blocks until someone writes to it. A path the system cannot
// look up (GDAL's virtual files among them) is left to GDAL.
bool IsSpecialFile(const std::string& path);

// The raster at path opened read-only, or nullptr (never opening a special file).
GDALDatasetH OpenRaster(const std::string& path);

// WGS 84 latitude/longitude with longitude first, as geotransforms and our calibration have it.
OGRSpatialReference Wgs84LonLat();

}  // namespace karovel::georef
