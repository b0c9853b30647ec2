#pragma once
// The deterministic map-like test picture of the benchmarks (land-use areas, contour lines, a coordinate
// grid, roads with casings, small text-like labels and a little scan noise), and its JPEG and PNG files.
// The tools tests build RMP files from small ones and compare their bytes with fixed hashes.
#include <cstdint>
#include <string>
#include <vector>

namespace karovel::bench {

// 8-bit RGB, 3 bytes a pixel, row-major.
struct TestPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;

  uint8_t* At(int32_t x, int32_t y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
  const uint8_t* Row(int32_t y) const { return &rgb[size_t(y) * size_t(width) * 3]; }
};

// Feature density does not depend on the size, so the cost of tiling it grows with the pixel count.
TestPicture DrawTestMap(int32_t width, int32_t height);

// A harder picture for the encoder: smooth sines, a zone plate whose rings reach the finest detail at
// the corners, and Gaussian noise like a scan's grain (sigma in 8-bit steps), each channel on its own.
TestPicture DrawNoisyPicture(int32_t width, int32_t height, double sigma = 30.0);

// A baseline quality-90 JPEG (library defaults otherwise) and an 8-bit RGB PNG. Throw
// std::runtime_error when the file cannot be written.
void WriteTestJpeg(const TestPicture& picture, const std::string& path);
void WriteTestPng(const TestPicture& picture, const std::string& path);

}  // namespace karovel::bench
