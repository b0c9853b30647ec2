#include "tests/support/ozi_map_text.h"

#include <charconv>

namespace karovel::testing {

namespace {

// Fixed decimals with the point, whatever the locale (the window tests run under Qt's).
std::string Fixed(double value, int decimals) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  return std::string(text, end);
}

}  // namespace

std::string UtmOziMapText(const std::string& picture, int width, int height, const std::array<double, 6>& gt,
                          const std::array<std::array<double, 2>, 4>& cornerLonLat) {
  const int corners[4][2] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  std::string text = "OziExplorer Map Data File Version 2.2\r\nsheet\r\n" + picture +
                     "\r\n1 ,Map Code,\r\nWGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\n"
                     "Reserved 2\r\nMagnetic Variation,,,E\r\n"
                     "Map Projection,Transverse Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";
  for (int k = 0; k < 4; ++k) {
    const int x = corners[k][0], y = corners[k][1];
    text += "Point0" + std::to_string(k + 1) + ",xy, " + std::to_string(x) + ", " + std::to_string(y) +
            ",in, deg,    ,        ,N,    ,        ,E, grid,   , " + Fixed(gt[0] + x * gt[1] + y * gt[2], 2) +
            ", " + Fixed(gt[3] + x * gt[4] + y * gt[5], 2) + ",N\r\n";
  }
  text +=
      "Projection Setup, 0.000000000, 9.000000000, 0.999600000, 500000.00, 0.00,,,,,\r\n"
      "Map Feature = MF ; Map Comment = MC     These follow if they exist\r\nMM0,Yes\r\nMMPNUM,4\r\n";
  for (int k = 0; k < 4; ++k)
    text += "MMPXY," + std::to_string(k + 1) + "," + std::to_string(corners[k][0]) + "," +
            std::to_string(corners[k][1]) + "\r\n";
  for (int k = 0; k < 4; ++k)
    text += "MMPLL," + std::to_string(k + 1) + ", " + Fixed(cornerLonLat[size_t(k)][0], 6) + ", " +
            Fixed(cornerLonLat[size_t(k)][1], 6) + "\r\n";
  return text;
}

}  // namespace karovel::testing
