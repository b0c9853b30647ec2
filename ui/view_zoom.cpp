/*
 * Computes the zoom steps, the mapping between scaled and picture positions, the scroll ranges and
 * the anchoring, and builds the chain of halved copies that the zoomed view draws from.
 * MakeReducedCopies halves the picture, then each new level in turn, until both sides are at most
 * SmallestReducedCopy or an allocation fails. HalveBitmap splits the output rows into bands, one
 * per thread, and no two bands share a row. ReducedLevel then picks the level for a zoom, and
 * CopiesForView skips building copies when the picture already fits at 1:1.
 */
#include "ui/view_zoom.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace karovel::ui {

double FitZoom(int64_t pictureWidth, int64_t pictureHeight, int viewWidth, int viewHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) return 1;
  const double fit =
      std::min(double(viewWidth) / double(pictureWidth), double(viewHeight) / double(pictureHeight));
  return std::min(fit, MaxZoom);
}

// Example: zoom 3 has log2 1.58, floor 1, giving 4; zoom 8 would give 16, which is capped at
// MaxZoom.
double ZoomInStep(double zoom) {
  // A tiny margin so that a zoom already on a power of two moves on to the next one.
  const double next = std::exp2(std::floor(std::log2(zoom) + 1e-9) + 1);
  return std::min(next, MaxZoom);
}

// Zoom 4 gives ceil(2) - 1 = 1, so 2; zoom 0.3 gives ceil(-1.74) - 1 = -2, so 0.25. The floor is
// min(lowest, zoom), so a zoom already below lowest stays put instead of jumping up to lowest.
double ZoomOutStep(double zoom, double lowest) {
  const double next = std::exp2(std::ceil(std::log2(zoom) - 1e-9) - 1);
  return std::max(next, std::min(lowest, zoom));
}

// floor rather than truncation keeps negative scroll positions right: scaled -1 at zoom 2 is pixel
// -1, not 0.
int64_t PictureAt(int64_t scaled, double zoom) {
  if (zoom == 1) return scaled;
  return int64_t(std::floor(double(scaled) / zoom));
}

// Pixel 3 at zoom 2: floor(3.5 * 2) = 7.
int64_t ScaledCentre(int64_t pixel, double zoom) {
  if (zoom == 1) return pixel;
  return int64_t(std::floor((double(pixel) + 0.5) * zoom));
}

// Side 3 at zoom 0.25: ceil(0.75) = 1.
int64_t ScaledSize(int64_t size, double zoom) {
  if (size <= 0) return 0;
  return std::max<int64_t>(1, int64_t(std::ceil(double(size) * zoom)));
}

// Scaled 1000 in an 800 view gives 299; scaled 600 gives -101, so both maxima switch to half the
// scaled sizes (300 here).
ScrollMaxima ScrollRanges(int64_t scaledWidth, int64_t scaledHeight, int viewWidth, int viewHeight) {
  ScrollMaxima m{scaledWidth - viewWidth + 99, scaledHeight - viewHeight + 99};
  if (m.vertical < 0 || m.horizontal < 0) m = {scaledWidth / 2, scaledHeight / 2};
  return m;
}

// Position 100, anchor 50, zoom 1 to 2: picture point 150 becomes 300, so the new position is 250.
int64_t AnchoredPosition(int64_t position, int anchor, double oldZoom, double newZoom) {
  const double picture = (double(position) + anchor) / oldZoom;
  return int64_t(std::llround(picture * newZoom)) - anchor;
}

int64_t CentredPosition(int64_t pixel, double zoom, int viewSize) {
  return ScaledCentre(pixel, zoom) - viewSize / 2;
}

namespace {

// For odd sides, the min() calls reuse the last row or column, so edge pixels count twice. The +2
// rounds the four-pixel mean to the nearest value.
void HalveRows(const image::WorkingBitmap& in, image::WorkingBitmap& out, int32_t firstRow, int32_t endRow) {
  for (int32_t y = firstRow; y < endRow; ++y) {
    const uint8_t* top = in.Row(std::min(2 * y, in.height - 1));
    const uint8_t* bottom = in.Row(std::min(2 * y + 1, in.height - 1));
    uint8_t* o = out.Row(y);
    for (int32_t x = 0; x < out.width; ++x) {
      const size_t left = size_t(2 * x) * 3, right = size_t(std::min(2 * x + 1, in.width - 1)) * 3;
      for (int c = 0; c < 3; ++c)
        o[size_t(x) * 3 + size_t(c)] = uint8_t((top[left + size_t(c)] + top[right + size_t(c)] +
                                                bottom[left + size_t(c)] + bottom[right + size_t(c)] + 2) /
                                               4);
    }
  }
}

}  // namespace

bool HalveBitmap(const image::WorkingBitmap& in, image::WorkingBitmap& out, int threads) {
  if (in.Empty() || !in.pixels) return false;
  if (!image::AllocateBitmap(out, (int64_t(in.width) + 1) / 2, (int64_t(in.height) + 1) / 2)) return false;
  // At least one thread, and no more threads than output rows, so no band is empty.
  const int n = std::clamp(threads, 1, std::max(1, int(out.height)));
  std::vector<std::thread> workers;
  for (int t = 1; t < n; ++t)
    workers.emplace_back(HalveRows, std::cref(in), std::ref(out), int32_t(int64_t(out.height) * t / n),
                         int32_t(int64_t(out.height) * (t + 1) / n));
  // The calling thread does band 0, [0, h/n), which is the same boundary worker 1 starts from. The
  // joins below finish every band before true is returned.
  HalveRows(in, out, 0, int32_t(out.height / n));
  for (std::thread& w : workers) w.join();
  return true;
}

ReducedCopies MakeReducedCopies(const image::WorkingBitmap& picture, int threads) {
  ReducedCopies copies;
  copies.source = &picture;
  copies.sourceWidth = picture.width;
  copies.sourceHeight = picture.height;
  copies.levels.reserve(64);  // never reallocated: `above` points into it
  const image::WorkingBitmap* above = &picture;
  // Example 1000 x 300: 500 x 150, 250 x 75, 125 x 38, 63 x 19, then stops after four levels.
  while (above->width > SmallestReducedCopy || above->height > SmallestReducedCopy) {
    image::WorkingBitmap next;
    if (!HalveBitmap(*above, next, threads)) break;
    copies.levels.push_back(std::move(next));
    above = &copies.levels.back();
  }
  return copies;
}

// Zoom 0.3: log2(3.33) = 1.74, floor 1, so the half-size copy; zoom 0.25 gives exactly level 2.
int ReducedLevel(double zoom, int levels) {
  if (zoom >= 1 || levels <= 0) return 0;
  // 2^-level >= zoom: every view pixel still gets a pixel of its own from the copy.
  const int level = int(std::floor(std::log2(1 / zoom) + 1e-9));
  return std::clamp(level, 0, levels);
}

ReducedCopies CopiesForView(const image::WorkingBitmap& picture, int viewWidth, int viewHeight) {
  if (FitZoom(picture.width, picture.height, viewWidth, viewHeight) >= 1) return {};
  // hardware_concurrency may report 0, hence the floor of one thread.
  return MakeReducedCopies(picture, int(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace karovel::ui
