#include "catalogue/placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace karovel::catalogue {
namespace {

// Every operation keeps each point of the ground where it was: a position moved with the picture shows
// the same longitude and latitude as before, whatever the placement's signs and scales.
TEST(Placement, EveryOperationKeepsTheGroundInPlace) {
  const Placement placements[] = {
      {8.5, 47.5, 0.001, -0.0007},     // north up
      {-179.9, -12, 0.25, 0.125},      // south up, near 180
      {170.123, 60.5, 3e-6, -1.5e-6},  // fine scale
  };
  const std::vector<PixelPoint> positions{{0, 0}, {0.5, 0.5}, {1234.25, 77}, {-3, 9000.75}};
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.originLon);
    const double near = 1e-9;
    const PixelPoint corner{37.5, -12.25};
    const Placement cropped = p.Cropped(corner), scaled = p.Scaled(4), shifted = p.Shifted(-360),
                    part = p.PartFrom(100, 360);
    const std::vector<PixelPoint> inCrop = CroppedPositions(positions, corner),
                                  inScaled = ScaledPositions(positions, 4);
    for (size_t k = 0; k < positions.size(); ++k) {
      const PixelPoint q = positions[k];
      const double lon = p.Lon(q.x), lat = p.Lat(q.y);
      EXPECT_NEAR(p.X(lon), q.x, 1e-6);
      EXPECT_NEAR(p.Y(lat), q.y, 1e-6);
      EXPECT_NEAR(cropped.Lon(inCrop[k].x), lon, near);
      EXPECT_NEAR(cropped.Lat(inCrop[k].y), lat, near);
      EXPECT_NEAR(scaled.Lon(inScaled[k].x), lon, near);
      EXPECT_NEAR(scaled.Lat(inScaled[k].y), lat, near);
      EXPECT_NEAR(shifted.Lon(q.x), lon - 360, near);
      EXPECT_NEAR(part.Lon(q.x - 100), lon + 360, near);
      EXPECT_NEAR(part.Lat(q.y), lat, near);
      const PixelPoint back = cropped.PositionOf(p, q);
      EXPECT_NEAR(back.x, inCrop[k].x, 1e-6);
      EXPECT_NEAR(back.y, inCrop[k].y, 1e-6);
    }
    // Any point of pixel (3, 5), its centre too, rounds to that pixel.
    for (const double at : {0.01, 0.5, 0.99}) {
      const PixelPoint c = p.NearestCentre(p.Lon(3 + at), p.Lat(5 + at));
      EXPECT_EQ(std::nearbyint(c.x), 3);
      EXPECT_EQ(std::nearbyint(c.y), 5);
    }
  }
}

}  // namespace
}  // namespace karovel::catalogue
