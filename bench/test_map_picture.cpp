/*
 * Draws two deterministic synthetic pictures from coordinate hashes and writes them as JPEG or PNG
 * files through libjpeg and libpng. Every random choice comes from Hash of a position and a seed,
 * so the same size always gives the same pixels. DrawTestMap paints background, then roads, then
 * labels, each layer overwriting the one before. The File guard opens the output before either
 * writer starts and closes it on every path, and its Close reports flush failures as exceptions.
 */
#include "bench/test_map_picture.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>

// After <cstdio>: jpeglib.h needs FILE and size_t declared.
#include <jpeglib.h>
#include <png.h>

namespace karovel::bench {

namespace {

// Mixes the two coordinates and the seed into 64 bits with shifts, xors and multiplies, then keeps
// the low 32 bits; a different seed gives an unrelated field over the same pixels.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint64_t h = (uint64_t(uint32_t(x)) << 32) ^ uint32_t(y) ^ (uint64_t(seed) * 0x9E3779B97F4A7C15ull);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return uint32_t(h);
}

// Dividing by 2^32 puts every hash in [0, 1): the largest hash, 4294967295, gives just under 1.
double Unit(uint32_t h) { return h / 4294967296.0; }

// Smooth value noise in [0, 1) with lattice spacing `cell` pixels.
double Noise(int32_t x, int32_t y, int32_t cell, uint32_t seed) {
  // Assumes x and y are not negative, as every caller passes; integer division and % would
  // otherwise round toward zero and break the lattice.
  const int32_t ix = x / cell, iy = y / cell;
  double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
  // Smoothstep on the fractions hides the lattice seams: at x = 256, cell = 512, fx = 0.5 stays
  // 0.5, while fractions near 0 or 1 flatten out.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  const double a = Unit(Hash(ix, iy, seed)), b = Unit(Hash(ix + 1, iy, seed));
  const double c = Unit(Hash(ix, iy + 1, seed)), d = Unit(Hash(ix + 1, iy + 1, seed));
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

using Picture = TestPicture;

// Clips quietly, so segments and labels may run past any edge of the picture.
void Set(Picture& pic, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) return;
  uint8_t* p = pic.At(x, y);
  p[0] = r, p[1] = g, p[2] = b;
}

void DrawBackground(Picture& pic) {
  static const uint8_t kLand[4][3] = {{170, 200, 235}, {245, 240, 215}, {190, 220, 170}, {235, 215, 210}};
  for (int32_t y = 0; y < pic.height; ++y) {
    for (int32_t x = 0; x < pic.width; ++x) {
      // The blend weights sum to 1, so use stays in [0, 1); for example use = 0.45 picks kind 1,
      // the second colour.
      const double use = 0.7 * Noise(x, y, 512, 1) + 0.3 * Noise(x, y, 128, 2);
      const int kind = use < 0.30 ? 0 : use < 0.50 ? 1 : use < 0.68 ? 2 : 3;
      const uint32_t h = Hash(x, y, 3);
      // h & 7 is 0 to 7, so the grain runs from -3 to +4 before the clamp.
      const int grain = int(h & 7) - 3;  // scanner noise
      uint8_t* p = pic.At(x, y);
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(kLand[kind][k] + grain, 0, 255));
      // height spans [0, 14); where its fractional part is under 0.05 a brown contour pixel is
      // drawn, except on kind 0 areas.
      const double height = Noise(x, y, 384, 4) * 14.0;
      if (kind != 0 && height - std::floor(height) < 0.05) p[0] = 170, p[1] = 120, p[2] = 80;
      // A two-pixel blue grid line every 1024 pixels, drawn last so it crosses contours and areas.
      if (x % 1024 < 2 || y % 1024 < 2) p[0] = 60, p[1] = 80, p[2] = 160;
    }
  }
}

struct Point {
  double x, y;
};

void DrawSegment(Picture& pic, Point a, Point b, double width, const uint8_t fill[3],
                 const uint8_t casing[3]) {
  // Pixels within half the width of the segment take the fill; those up to 1.5 pixels further out
  // take the casing, when one is given. Width 5 gives fill to 2.5 and casing to 4.
  const double half = width / 2, outer = half + 1.5;
  const int32_t x0 = int32_t(std::floor(std::min(a.x, b.x) - outer));
  const int32_t x1 = int32_t(std::ceil(std::max(a.x, b.x) + outer));
  const int32_t y0 = int32_t(std::floor(std::min(a.y, b.y) - outer));
  const int32_t y1 = int32_t(std::ceil(std::max(a.y, b.y) + outer));
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  for (int32_t y = std::max(y0, 0); y <= std::min(y1, pic.height - 1); ++y) {
    for (int32_t x = std::max(x0, 0); x <= std::min(x1, pic.width - 1); ++x) {
      // Projects the pixel onto the segment and clamps t, so the distance is to the nearest point
      // of the segment and the ends are round; a zero-length segment becomes a dot at a.
      double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = a.x + t * dx - x, ey = a.y + t * dy - y;
      const double d = std::sqrt(ex * ex + ey * ey);
      if (d <= half)
        Set(pic, x, y, fill[0], fill[1], fill[2]);
      else if (d <= outer && casing)
        Set(pic, x, y, casing[0], casing[1], casing[2]);
    }
  }
}

// Road junctions on a jittered lattice; each joins its right and lower neighbour, some diagonally too.
void DrawRoads(Picture& pic) {
  constexpr int32_t kSpacing = 600;
  // Two extra lattice steps, together with starting at -1 below, cover the edges that jitter of up
  // to 200 pixels would otherwise leave bare.
  const int32_t n = std::max(pic.width, pic.height) / kSpacing + 2;
  auto node = [](int32_t i, int32_t j) {
    return Point{i * kSpacing + (Unit(Hash(i, j, 5)) - 0.5) * 400,
                 j * kSpacing + (Unit(Hash(i, j, 6)) - 0.5) * 400};
  };
  static const uint8_t kMinor[3] = {255, 255, 255}, kMajor[3] = {240, 160, 60}, kCasing[3] = {90, 90, 90};
  // Minor roads are drawn in the first pass and major ones in the second, so majors and their
  // casings lie over minors at crossings.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t j = -1; j < n; ++j) {
      for (int32_t i = -1; i < n; ++i) {
        const Point here = node(i, j);
        const Point ends[3] = {node(i + 1, j), node(i, j + 1), node(i + 1, j + 1)};
        for (int k = 0; k < 3; ++k) {
          // i * 3 + k gives each of a node's three edges its own hash.
          const uint32_t h = Hash(i * 3 + k, j, 7);
          if (k == 2 && (h & 3) != 0) continue;  // a quarter of the diagonals
          const bool major = Unit(h) < 0.2;
          if (major != (pass == 1)) continue;
          DrawSegment(pic, here, ends[k], major ? 9 : 5, major ? kMajor : kMinor, kCasing);
        }
      }
    }
  }
}

// Rows of random 5 x 7 glyphs, one or two pixels to a dot.
void DrawLabels(Picture& pic) {
  constexpr int32_t kCell = 160;
  for (int32_t cy = 0; cy * kCell < pic.height; ++cy) {
    for (int32_t cx = 0; cx * kCell < pic.width; ++cx) {
      const uint32_t h = Hash(cx, cy, 8);
      // Only cells whose hash unit is at most 0.4 get a label, about 40% of them.
      if (Unit(h) > 0.4) continue;
      // A quarter of the labels use 2 x 2 pixel dots.
      const int scale = (h >> 8) % 4 == 0 ? 2 : 1;
      // 3 to 10 glyphs; the start is offset 0 to 79 pixels right and 0 to 119 down within the
      // cell.
      const int glyphs = 3 + int((h >> 12) % 8);
      const int32_t x0 = cx * kCell + int32_t((h >> 16) % 80), y0 = cy * kCell + int32_t((h >> 24) % 120);
      const bool blue = (h >> 4) & 1;
      for (int g = 0; g < glyphs; ++g) {
        // Only the low 35 of the 64 bits are read, one per dot of the 5 x 7 glyph.
        const uint64_t bits = (uint64_t(Hash(cx * 16 + g, cy, 9)) << 32) | Hash(cx * 16 + g, cy, 10);
        for (int row = 0; row < 7; ++row)
          for (int col = 0; col < 5; ++col) {
            // Glyphs advance 6 columns, leaving one blank; with scale 2, glyph 1, column 3 lands
            // at x0 + 18.
            if (!((bits >> (row * 5 + col)) & 1)) continue;
            for (int sy = 0; sy < scale; ++sy)
              for (int sx = 0; sx < scale; ++sx)
                Set(pic, x0 + (g * 6 + col) * scale + sx, y0 + row * scale + sy, blue ? 30 : 20,
                    blue ? 40 : 20, blue ? 140 : 20);
          }
      }
    }
  }
}

}  // namespace

TestPicture DrawTestMap(int32_t width, int32_t height) {
  TestPicture pic{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  DrawBackground(pic);
  DrawRoads(pic);
  DrawLabels(pic);
  return pic;
}

TestPicture DrawNoisyPicture(int32_t width, int32_t height, double sigma) {
  TestPicture pic{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
  const double cx = width / 2.0, cy = height / 2.0;
  // The ring spacing reaches two pixels at the corners.
  const double k = 3.14159265358979 / (2 * std::sqrt(cx * cx + cy * cy));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double dx = x - cx, dy = y - cy;
      // Phase grows with the squared radius, so rings tighten outward; the zone adds up to ±40 to
      // each channel.
      const double zone = 40 * std::cos(k * (dx * dx + dy * dy));
      uint8_t* p = pic.At(x, y);
      for (int c = 0; c < 3; ++c) {
        const double waves = 128 + 35 * std::sin(x / (13.0 + 5 * c)) + 25 * std::sin(y / (19.0 + 3 * c));
        // Box-Muller from two hashed uniforms.
        const double u1 = (Hash(x, y, 20 + uint32_t(c)) + 1.0) / 4294967297.0;
        // u1 is shifted to (0, 1] so the logarithm below never sees zero.
        const double u2 = Unit(Hash(x, y, 30 + uint32_t(c)));
        const double grain = sigma * std::sqrt(-2 * std::log(u1)) * std::cos(6.28318530717959 * u2);
        // Green carries the full zone and red and blue 0.7 of it; the clamp keeps heavy grain
        // within 0 to 255.
        p[c] = uint8_t(std::clamp(waves + zone * (c == 1 ? 1.0 : 0.7) + grain, 0.0, 255.0));
      }
    }
  }
  return pic;
}

namespace {

// Closes the file on every path.
struct File {
  explicit File(const std::string& path) : path(path), f(std::fopen(path.c_str(), "wb")) {
    if (!f) throw std::runtime_error(path + ": cannot create the file");
  }
  ~File() {
    if (f) std::fclose(f);
  }
  void Close() {
    // fclose flushes the buffered bytes, so a failing flush is reported here; clearing f stops the
    // destructor from closing the file twice.
    const int failed = std::fclose(f);
    f = nullptr;
    if (failed != 0) throw std::runtime_error(path + ": write error");
  }
  std::string path;
  FILE* f;
};

}  // namespace

void WriteTestJpeg(const TestPicture& pic, const std::string& path) {
  File file(path);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);  // errors end the program, which is all a generator needs
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file.f);
  cinfo.image_width = JDIMENSION(pic.width);
  cinfo.image_height = JDIMENSION(pic.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE limits the quantization tables to baseline values.
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pic.Row(int32_t(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Called after jpeg_finish_compress so the last bytes are flushed before the close reports
  // failure.
  file.Close();
}

void WriteTestPng(const TestPicture& pic, const std::string& path) {
  File file(path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng jumps back here on any later error; the structures are freed, and the exception lets
  // File close the file.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error(path + ": PNG write failed");
  }
  png_init_io(png, file.f);
  png_set_IHDR(png, info, png_uint_32(pic.width), png_uint_32(pic.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < pic.height; ++y) png_write_row(png, pic.Row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  file.Close();
}

}  // namespace karovel::bench
