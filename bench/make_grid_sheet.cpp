// Draws a synthetic scanned map sheet with a printed kilometre grid (EPSG:32632, lines every 1000 m)
// for timing "karovel-rmp grid" (see docs/BENCHMARKS.md), and prints the two --point arguments a user
// would give: the double-clicked pixels of two crossings near the centre; the neatline's true corners go
// to stderr, to compare with "grid --face".
//   karovel-make-grid-sheet OUT.jpg [WIDTH HEIGHT SPACING [KIND]]
// KIND: lines (default), faded, blue, crosses, labels.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "tests/sheetgrid/test_sheet.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: karovel-make-grid-sheet OUT.jpg [WIDTH HEIGHT SPACING [KIND]]\n");
    return 2;
  }
  karovel::testing::SheetStyle s;
  s.width = 6000, s.height = 5000, s.spacing = 236;  // 1 km at 1:50000, 300 dpi
  if (argc >= 5) s.width = std::atoi(argv[2]), s.height = std::atoi(argv[3]), s.spacing = std::atof(argv[4]);
  const std::string kind = argc == 6 ? argv[5] : "lines";
  s.turn = 1.2, s.warp = 4, s.noise = 4, s.lineWidth = 2.2, s.blur = 0.9, s.jpegQuality = 85;
  s.contours = kind != "crosses";
  if (kind == "faded") s.ink = {170, 175, 180};
  if (kind == "blue") s.ink = {200, 120, 40}, s.streams = true, s.contours = false;
  if (kind == "crosses") s.crossArm = s.spacing / 12, s.labelsOnCrossings = 8;
  if (kind == "labels") s.labelsOnCrossings = 8, s.labelsOnLines = 12, s.missingLine = true;
  const karovel::testing::TestSheet sheet = karovel::testing::DrawSheet(s);
  if (!cv::imwrite(argv[1], sheet.picture, {cv::IMWRITE_JPEG_QUALITY, 90})) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  for (const auto& [i, j] : {std::pair{-1, 1}, {1, -1}}) {
    const karovel::testing::SheetCrossing* c = sheet.At(i, j);
    std::printf("--point %.1f,%.1f,%d,%d ", std::floor(c->x) + 0.5, std::floor(c->y) + 0.5, 500000 + 1000 * i,
                5000000 + 1000 * j);
  }
  std::printf("\n");
  std::fprintf(stderr, "neatline corners (truth, px):");
  for (const cv::Point2d& c : sheet.neatline) std::fprintf(stderr, " %.2f,%.2f", c.x, c.y);
  std::fprintf(stderr, "\n");
  return 0;
}
