#pragma once
// Geometry of the zoomed image view and the reduced copies of the working bitmap it draws from. Plain
// integers and doubles, no toolkit: scroll positions count pixels of the picture at the current zoom, so
// view pixel (x, y) shows picture pixel (floor((x + hPos) / zoom), floor((y + vPos) / zoom)); at zoom 1
// that is (x + hPos, y + vPos).
#include <cstdint>
#include <vector>

#include "image/working_bitmap.h"

namespace karovel::ui {

constexpr double MaxZoom = 8;            // view pixels per picture pixel, zoomed in furthest
constexpr int KeyScrollStep = 40;        // view pixels an arrow key scrolls
constexpr int SmallestReducedCopy = 64;  // no copy is halved once both sides are this small

// The zoom that shows the whole picture in the view (at most MaxZoom); 1 without a picture or view.
double FitZoom(int64_t pictureWidth, int64_t pictureHeight, int viewWidth, int viewHeight);
// One step in: the next power of two above zoom, at most MaxZoom.
double ZoomInStep(double zoom);
// One step out: the next power of two below zoom, but not below lowest.
double ZoomOutStep(double zoom, double lowest);

// The picture pixel shown at scaled position `scaled` (view position plus scroll position).
int64_t PictureAt(int64_t scaled, double zoom);
// The scaled position of a picture pixel's centre (the pixel itself at zoom 1).
int64_t ScaledCentre(int64_t pixel, double zoom);
// A picture side at the zoom, in view pixels (at least 1 for a non-empty side).
int64_t ScaledSize(int64_t size, double zoom);

// Scroll maxima of a scaled picture: 99 past the far edges, or half the scaled size when the picture
// is more than 99 pixels smaller than the view in either direction. The minima are ScrollMinimum.
constexpr int64_t ScrollMinimum = -100;
struct ScrollMaxima {
  int64_t horizontal = 0, vertical = 0;
};
ScrollMaxima ScrollRanges(int64_t scaledWidth, int64_t scaledHeight, int viewWidth, int viewHeight);

// The scroll position that keeps the picture point under view position `anchor` in place when the
// zoom goes from oldZoom to newZoom.
int64_t AnchoredPosition(int64_t position, int anchor, double oldZoom, double newZoom);
// The scroll position that puts a picture pixel's centre in the middle of a view `viewSize` wide.
int64_t CentredPosition(int64_t pixel, double zoom, int viewSize);

// Halved copies of a picture: level k (from 1) is ceil(W / 2^k) x ceil(H / 2^k), each pixel the mean of
// the 2 x 2 pixels of the level above (edge pixels of an odd side count twice).
struct ReducedCopies {
  const image::WorkingBitmap* source = nullptr;  // the picture they were made from
  int32_t sourceWidth = 0, sourceHeight = 0;
  std::vector<image::WorkingBitmap> levels;  // levels[0] is level 1
};

// Halves in into out on `threads` worker threads (rows split between them). False when out cannot be
// allocated.
bool HalveBitmap(const image::WorkingBitmap& in, image::WorkingBitmap& out, int threads);
// Every level down to SmallestReducedCopy; stops early, keeping the levels made, when memory runs out.
ReducedCopies MakeReducedCopies(const image::WorkingBitmap& picture, int threads);
// The copies a view of this size may draw from, made on every core: none when the picture fits it at
// 1:1 (made while a picture is loaded, so that its first zoom-out is not kept waiting).
ReducedCopies CopiesForView(const image::WorkingBitmap& picture, int viewWidth, int viewHeight);
// The level to draw from at a zoom: the smallest copy that still has a pixel for every view pixel
// (0 is the picture itself), limited to the levels there are.
int ReducedLevel(double zoom, int levels);

}  // namespace karovel::ui
