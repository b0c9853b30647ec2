/*
 * Builds the text of an OziExplorer .map file for a picture: header lines naming the datum and
 * projection, four Point lines for the picture's corners, the Projection Setup line, and
 * optionally the MMPXY/MMPLL corner lines. OziMapText carries each corner pixel through gt into
 * the system's coordinates, and PointLine writes them either as grid values or as degrees and
 * minutes. UtmOziMapText only fills in a transverse Mercator system and hands over to OziMapText.
 * Every line ends in CRLF.
 */
#include "tests/support/ozi_map_text.h"

#include <charconv>
#include <cmath>

namespace karovel::testing {

namespace {

// Fixed decimals with the point, whatever the locale (the window tests run under Qt's).
std::string Fixed(double value, int decimals) {
  char text[64];
  // std::to_chars ignores the locale, so the decimal separator is always a point.
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  return std::string(text, end);
}

// "DD, MM.MMMMMMMM,H" of an angle (degrees), the hemisphere letter chosen by its sign.
std::string DegreesAndMinutes(double angle, char positive, char negative) {
  // Example: angle -7.25 with 'N'/'S' gives a = 7.25 and degrees 7, so the result is "7,
  // 15.00000000,S".
  const double a = std::fabs(angle);
  const double degrees = std::floor(a);
  return std::to_string(int(degrees)) + ", " + Fixed((a - degrees) * 60, 8) + "," +
         (angle < 0 ? negative : positive);
}

std::string PointLine(int k, int x, int y, const OziSystem& system, double u, double v) {
  std::string line =
      "Point0" + std::to_string(k) + ",xy, " + std::to_string(x) + ", " + std::to_string(y) + ",in, deg, ";
  // Grid files leave the degree fields blank and give u (easting) and then v (northing). Degree
  // files give v as latitude first and u as longitude second.
  if (system.grid)
    return line + "   ,        ,N,    ,        ,E, grid,   , " + Fixed(u, 3) + ", " + Fixed(v, 3) + ",N\r\n";
  return line + DegreesAndMinutes(v, 'N', 'S') + ", " + DegreesAndMinutes(u, 'E', 'W') +
         ", grid,   ,           ,           ,N\r\n";
}

}  // namespace

std::string OziMapText(const std::string& picture, int width, int height, const OziSystem& system,
                       const std::array<double, 6>& gt,
                       const std::array<std::array<double, 2>, 4>& cornerLonLat) {
  // These are pixel corners, so the far edges are width and height, not width - 1. The order
  // (top-left, top-right, bottom-right, bottom-left) matches cornerLonLat.
  const int corners[4][2] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  std::string text = "OziExplorer Map Data File Version 2.2\r\nsheet\r\n" + picture + "\r\n1 ,Map Code,\r\n" +
                     system.datum + ",WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\n" +
                     "Magnetic Variation,,,E\r\nMap Projection," + system.projection +
                     ",PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";
  for (int k = 0; k < 4; ++k) {
    const int x = corners[k][0], y = corners[k][1];
    // Example: for corner 2, (width, 0), u = gt[0] + width * gt[1] and v = gt[3] + width * gt[4].
    text += PointLine(k + 1, x, y, system, gt[0] + x * gt[1] + y * gt[2], gt[3] + x * gt[4] + y * gt[5]);
  }
  text += "Projection Setup," + system.setup + "\r\n" +
          "Map Feature = MF ; Map Comment = MC     These follow if they exist\r\nMM0,Yes\r\n";
  // Without corner lines, the file ends after the MM0 line.
  if (!system.cornerLines) return text;
  text += "MMPNUM,4\r\n";
  for (int k = 0; k < 4; ++k)
    text += "MMPXY," + std::to_string(k + 1) + "," + std::to_string(corners[k][0]) + "," +
            std::to_string(corners[k][1]) + "\r\n";
  for (int k = 0; k < 4; ++k)
    text += "MMPLL," + std::to_string(k + 1) + ", " + Fixed(cornerLonLat[size_t(k)][0], 6) + ", " +
            Fixed(cornerLonLat[size_t(k)][1], 6) + "\r\n";
  return text;
}

std::string UtmOziMapText(const std::string& picture, int width, int height, const std::array<double, 6>& gt,
                          const std::array<std::array<double, 2>, 4>& cornerLonLat) {
  OziSystem utm32;
  utm32.projection = "Transverse Mercator";
  // Origin latitude 0, central meridian 9, scale factor 0.9996 and false easting 500000.
  utm32.setup = " 0.000000000, 9.000000000, 0.999600000, 500000.00, 0.00,,,,,";
  utm32.grid = true;
  return OziMapText(picture, width, height, utm32, gt, cornerLonLat);
}

}  // namespace karovel::testing
