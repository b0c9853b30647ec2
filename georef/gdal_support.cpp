/*
 * Registers GDAL's drivers once and routes GDAL's error reports to the innermost live GdalErrors
 * by pushing its handler with the object itself as user data. It also opens rasters read-only
 * after refusing any path that stat reports as something other than a regular file.
 */
#include "georef/gdal_support.h"

#include <cpl_error.h>
#include <sys/stat.h>

#include <mutex>

namespace karovel::georef {

void InitGdal() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

GdalErrors::GdalErrors() { CPLPushErrorHandlerEx(&GdalErrors::Handler, this); }

GdalErrors::~GdalErrors() { CPLPopErrorHandler(); }

void CPL_STDCALL GdalErrors::Handler(CPLErr level, CPLErrorNum, const char* text) {
  auto* self = static_cast<GdalErrors*>(CPLGetErrorHandlerUserData());
  // Only CE_Failure and CE_Fatal count; warnings and debug messages are dropped without setting
  // failed_.
  if (!self || level < CE_Failure) return;
  // Later failures only set failed_, so Text reports the first one.
  if (!self->failed_ && text) self->first_ = text;
  self->failed_ = true;
}

std::string GdalErrors::Text(const std::string& fallback) const { return first_.empty() ? fallback : first_; }

void GdalErrors::Reset() {
  failed_ = false;
  first_.clear();
}

OGRSpatialReference Wgs84LonLat() {
  OGRSpatialReference srs;
  srs.importFromEPSG(4326);
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

bool IsSpecialFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

GDALDatasetH OpenRaster(const std::string& path) {
  if (IsSpecialFile(path)) return nullptr;
  return GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
}

}  // namespace karovel::georef
