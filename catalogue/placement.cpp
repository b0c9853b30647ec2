/*
 * Maps picture positions to degrees linearly: lon = originLon + x * lonPerPixel and lat =
 * originLat + y * latPerPixel, with X and Y dividing back. Crops, shifts, parts and overviews each
 * build a new Placement from origin and scale without touching the picture. For example,
 * NorthUp(10, 50, 0.001, 0.001) gives Lat(100) = 50 + 100 * -0.001 = 49.9.
 */
#include "catalogue/placement.h"

namespace karovel::catalogue {

double Placement::Lon(double x) const { return originLon + x * lonPerPixel; }
double Placement::Lat(double y) const { return originLat + y * latPerPixel; }
double Placement::X(double lon) const { return (lon - originLon) / lonPerPixel; }
double Placement::Y(double lat) const { return (lat - originLat) / latPerPixel; }
double Placement::LonSpan(double pixels) const { return pixels * lonPerPixel; }
double Placement::LatSpan(double pixels) const { return pixels * latPerPixel; }

PixelPoint Placement::PositionOf(const Placement& from, PixelPoint p) const {
  return {X(from.Lon(p.x)), Y(from.Lat(p.y))};
}

PixelPoint Placement::NearestCentre(double lon, double lat) const {
  // Half a pixel in degrees subtracted before converting equals X(lon) - 0.5. For example, a point
  // at x 3.7 yields 3.2, which rounds to pixel 3, whose centre 3.5 is the nearest.
  return {X(lon - lonPerPixel / 2), Y(lat - latPerPixel / 2)};
}

Placement Placement::Cropped(PixelPoint corner) const {
  // The scale is kept, and only the origin moves to the degrees of corner.
  return {Lon(corner.x), Lat(corner.y), lonPerPixel, latPerPixel};
}

Placement Placement::PartFrom(double column, double lonShift) const {
  // The shift joins the columns' span before the origin does: the parts' bytes depend on that order.
  return {originLon + (column * lonPerPixel + lonShift), originLat, lonPerPixel, latPerPixel};
}

Placement Placement::Shifted(double lonShift) const {
  return {originLon + lonShift, originLat, lonPerPixel, latPerPixel};
}

Placement Placement::Scaled(double factor) const {
  return {originLon, originLat, lonPerPixel * factor, latPerPixel * factor};
}

Placement NorthUp(double west, double north, double lonStep, double latStep) {
  // latStep is passed positive and stored negated, so y grows southward from north.
  return {west, north, lonStep, -latStep};
}

std::vector<PixelPoint> CroppedPositions(std::vector<PixelPoint> points, PixelPoint corner) {
  for (PixelPoint& p : points) p = {p.x - corner.x, p.y - corner.y};
  return points;
}

std::vector<PixelPoint> ScaledPositions(std::vector<PixelPoint> points, double factor) {
  for (PixelPoint& p : points) p = {p.x / factor, p.y / factor};
  return points;
}

}  // namespace karovel::catalogue
