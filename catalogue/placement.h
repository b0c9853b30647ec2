#pragma once
// Where a map's picture lies on longitude/latitude: the one place that turns positions in a picture into
// longitude and latitude and back, and that moves a picture's corner (a crop, a snap onto other pixels),
// scales it (an overview) or shifts it round the globe. The tile grid and the tile index are computed
// from these numbers, so each formula keeps its order of operations: an ulp more or less would change the
// RMP bytes.
#include <vector>

namespace karovel::catalogue {

// A position in a map's picture, in pixels: (0, 0) is the top-left corner of the top-left pixel, whose
// centre is (0.5, 0.5).
struct PixelPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct Placement {
  double originLon = 0;    // longitude of pixel column 0
  double originLat = 0;    // latitude of pixel row 0
  double lonPerPixel = 0;  // X scale
  double latPerPixel = 0;  // Y scale, negative for north up

  // Longitude of picture position x, latitude of position y, and back.
  double Lon(double x) const;
  double Lat(double y) const;
  double X(double lon) const;
  double Y(double lat) const;
  // The degrees of longitude (latitude, negative when north up) that `pixels` pixels span.
  double LonSpan(double pixels) const;
  double LatSpan(double pixels) const;
  // Position p of a picture placed by `from`, in this placement's pixels.
  PixelPoint PositionOf(const Placement& from, PixelPoint p) const;
  // The position of (lon, lat) half a pixel up and left, which rounds to the pixel whose centre lies
  // nearest.
  PixelPoint NearestCentre(double lon, double lat) const;

  // The picture cut, or snapped onto other pixels, so that it starts at position corner of this one.
  Placement Cropped(PixelPoint corner) const;
  // The columns from `column` on, their longitudes shifted by lonShift (a whole turn, across 180).
  Placement PartFrom(double column, double lonShift) const;
  // Every longitude shifted by lonShift.
  Placement Shifted(double lonShift) const;
  // Pixels `factor` times as large (an overview), the corner where it was.
  Placement Scaled(double factor) const;
};

// The north-up placement whose corner is at (west, north), its pixels lonStep wide and latStep high.
Placement NorthUp(double west, double north, double lonStep, double latStep);

// Positions of a picture in the picture cut (or snapped) to start at its position corner, and in the
// picture of pixels `factor` times as large: what a map's border becomes with Cropped and Scaled.
std::vector<PixelPoint> CroppedPositions(std::vector<PixelPoint> points, PixelPoint corner);
std::vector<PixelPoint> ScaledPositions(std::vector<PixelPoint> points, double factor);

}  // namespace karovel::catalogue
