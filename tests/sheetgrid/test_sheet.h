#pragma once
// Synthetic scanned map sheets with a printed grid whose every crossing's true pixel is known: turned,
// shrunk, smoothly warped, blurred, noised and JPEG-compressed as a scan is, with labels, contours and
// streams over the grid.
#include <array>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace karovel::testing {

struct SheetStyle {
  int width = 800, height = 640;
  double spacing = 60;     // pixels between the grid's north-south lines before the warp
  double aspect = 1;       // east-west spacing over north-south spacing (a graticule's cos(lat))
  double turn = 0;         // degrees, counter-clockwise
  double warp = 0;         // pixels of smooth paper distortion
  double lineWidth = 1.6;  // pixels
  double crossArm = 0;     // > 0: only crosses, arms this long
  cv::Vec3b ink{30, 30, 30}, paper{235, 242, 246};  // BGR
  double blur = 0.7;                                // Gaussian sigma, pixels
  double noise = 0;                                 // grey levels
  uint64_t seed = 1;                                // of the noise
  int jpegQuality = 0;                              // 0: lossless
  int labelsOnCrossings = 0;                        // labels with a white mask over that many crossings
  int labelsOnLines = 0;                            // and over that many lines between crossings
  bool missingLine = false;                         // one north-south line left unprinted
  bool contours = false;                            // dark brown contour lines over the grid
  bool streams = false;                             // streams in the grid's own colour
  double neatlineWidth = 2.5;                       // the frame around the face; 0: none printed
  double outerFrame = 0;                            // > 0: a heavier frame this far outside it
  double faceTurn = 0;  // degrees the face is turned against the grid (a graticule sheet's UTM grid)
};

struct SheetCrossing {
  int i = 0, j = 0;     // lines counted east and north from the sheet's centre crossing
  double x = 0, y = 0;  // true continuous pixel
  bool printed = false;
  bool nearEdge = false;  // within a spacing of the map face's edge or the picture's
};

struct TestSheet {
  cv::Mat picture;  // BGR
  std::vector<SheetCrossing> crossings;
  // The neatline's corners (the centre lines' meeting points): north-west, north-east, south-east,
  // south-west, continuous pixels.
  std::array<cv::Point2d, 4> neatline;
  const SheetCrossing* At(int i, int j) const;
};

TestSheet DrawSheet(const SheetStyle& style);

}  // namespace karovel::testing
