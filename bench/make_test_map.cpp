// Writes the map-like test picture of bench/test_map_picture.h as a baseline quality-90 JPEG and as an
// 8-bit RGB PNG.
//
//   karovel-make-test-map SIZE OUT_JPEG OUT_PNG          (SIZE x SIZE)
//   karovel-make-test-map WIDTHxHEIGHT OUT_JPEG OUT_PNG
//   karovel-make-test-map --noisy SIZE|WIDTHxHEIGHT OUT_JPEG OUT_PNG   (the harder, noisy picture)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/test_map_picture.h"

int main(int argc, char** argv) {
  const bool noisy = argc > 1 && std::string(argv[1]) == "--noisy";
  argc -= noisy, argv += noisy;
  if (argc != 4) {
    std::fprintf(stderr, "usage: karovel-make-test-map [--noisy] SIZE|WIDTHxHEIGHT OUT_JPEG OUT_PNG\n");
    return 2;
  }
  char* end = nullptr;
  const long width = std::strtol(argv[1], &end, 10);
  const long height = *end == 'x' ? std::strtol(end + 1, nullptr, 10) : width;
  if (width < 16 || width > 65500 || height < 16 || height > 65500) {
    std::fprintf(stderr, "karovel-make-test-map: each side must be 16 to 65500\n");
    return 2;
  }
  try {
    const karovel::bench::TestPicture pic =
        noisy ? karovel::bench::DrawNoisyPicture(int32_t(width), int32_t(height))
              : karovel::bench::DrawTestMap(int32_t(width), int32_t(height));
    karovel::bench::WriteTestJpeg(pic, argv[2]);
    karovel::bench::WriteTestPng(pic, argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "karovel-make-test-map: %s\n", e.what());
    return 1;
  }
  return 0;
}
