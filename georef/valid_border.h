#pragma once
// The border of a georeferenced picture's valid pixels: where an alpha band or no-data leaves part of its
// frame empty, the map's face is the outline of what is left, carried onto the grid it is warped to.
#include <gdal.h>

#include <cstddef>
#include <vector>

#include "catalogue/map_catalogue.h"
#include "georef/north_up_warp.h"

namespace karovel::georef {

// The corners such a border has at most: enough for the bends of a warped edge, few enough to read.
constexpr size_t MaxBorderCorners = 48;

// The outline of the largest area of valid pixels (mask not zero), in pixels of the mask's picture,
// within half a pixel. Empty when that area fills the frame, when no pixel is valid, or when GDAL cannot
// trace it.
std::vector<catalogue::PixelPoint> ValidOutline(GDALRasterBandH mask);

// The outline (in the source's pixels) where the warp of source puts it on grid, with at most
// MaxBorderCorners corners; empty when the source's system cannot take it there.
std::vector<catalogue::PixelPoint> OutlineOnGrid(const SourceGeoref& source,
                                                 const std::vector<catalogue::PixelPoint>& outline,
                                                 const NorthUpGrid& grid);

}  // namespace karovel::georef
