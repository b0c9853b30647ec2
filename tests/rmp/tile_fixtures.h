#pragma once
// Maps and pictures shared by the tile tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "catalogue/map_catalogue.h"
#include "image/working_bitmap.h"
#include "tests/support/image_writers.h"

namespace karovel::rmp {

using catalogue::MapEntry;

inline MapEntry Entry(double lon, double lat, double lonPerPixel, double latPerPixel, int w, int h) {
  MapEntry e;
  e.originLon = lon;
  e.originLat = lat;
  e.lonPerPixel = lonPerPixel;
  e.latPerPixel = latPerPixel;
  e.imageWidth = w;
  e.imageHeight = h;
  e.calibrated = true;
  return e;
}

// The worked example: 10 E 50 N, 0.001 degrees a pixel, north up.
inline MapEntry WorkedExample(int w = 300, int h = 200) { return Entry(10.0, 50.0, 0.001, -0.001, w, h); }

inline image::WorkingBitmap Bitmap(const testing::RgbImage& picture) {
  image::WorkingBitmap b;
  EXPECT_TRUE(image::AllocateBitmap(b, picture.width, picture.height));
  std::copy(picture.pixels.begin(), picture.pixels.end(), b.pixels.get());
  return b;
}

// Smooth colour areas crossed by darker bands.
inline testing::RgbImage MapLikePicture(int width, int height) {
  testing::RgbImage p{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.At(x, y);
      // Roads darken the ground without changing its hue, as shaded relief does.
      const double shade = (x + 2 * y) % 97 < 4 ? 0.6 : 1.0;
      px[0] = uint8_t(shade * (200 + 40 * std::sin(x / 37.0)));
      px[1] = uint8_t(shade * (190 + 40 * std::sin(y / 29.0)));
      px[2] = uint8_t(shade * (180 + 30 * std::sin((x + y) / 53.0)));
    }
  return p;
}

}  // namespace karovel::rmp
