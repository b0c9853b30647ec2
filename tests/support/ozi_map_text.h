#pragma once
// OziExplorer .map files as the mapping program writes them, for maps drawn in a projected grid.
#include <array>
#include <string>

namespace karovel::testing {

// The coordinate system of an OziExplorer file: its datum line's first field, its "Map Projection" and
// the numbers of its "Projection Setup" line. Point lines give grid coordinates (easting, northing) when
// grid is set, else degrees and minutes of latitude and longitude. cornerLines: the MMPXY/MMPLL lines.
struct OziSystem {
  std::string datum = "WGS 84";
  std::string projection = "Latitude/Longitude";
  std::string setup = ",,,,,,,,,";
  bool grid = false;
  bool cornerLines = true;
};

// A file for a picture of width x height pixels whose Point lines are its four corners placed by gt in
// the file's system (x, y to gt[0] + x gt[1] + y gt[2], gt[3] + x gt[4] + y gt[5]; longitude first).
// The corner lines carry cornerLonLat (top-left, top-right, bottom-right, bottom-left).
std::string OziMapText(const std::string& picture, int width, int height, const OziSystem& system,
                       const std::array<double, 6>& gt,
                       const std::array<std::array<double, 2>, 4>& cornerLonLat);

// A WGS 84 file for a picture of width x height pixels in UTM zone 32N, written as "Transverse Mercator"
// with the zone's parameters. gt places pixel corners (x, y) at easting gt[0] + x gt[1] + y gt[2],
// northing gt[3] + x gt[4] + y gt[5]; its four corners are the grid points. The corner lines (MMPLL)
// carry cornerLonLat (top-left, top-right, bottom-right, bottom-left), which only the plain import reads.
std::string UtmOziMapText(const std::string& picture, int width, int height, const std::array<double, 6>& gt,
                          const std::array<std::array<double, 2>, 4>& cornerLonLat);

}  // namespace karovel::testing
