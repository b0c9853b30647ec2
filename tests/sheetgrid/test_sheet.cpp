/*
 * Draws a synthetic map sheet pixel by pixel: each picture pixel centre is mapped back through
 * Placement to a sheet position, and the grid, streams, contours and frames are blended over the
 * paper by how much of that pixel they cover. DrawSheet builds the Layout (turn, warp, face
 * half-sizes and face turn), renders it, then lists every crossing inside the face with its
 * forward-mapped true pixel, plus the four neatline corners. Labels, blur, noise and JPEG come
 * only afterwards, so the recorded truth is that of the undegraded drawing. PlaceLabels must
 * follow the crossing list, because it clears printed on crossings under its masks.
 */
#include "tests/sheetgrid/test_sheet.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace karovel::testing {

namespace {

// Sheet position (x east, y south, pixels from the centre crossing) to picture pixel and back.
struct Placement {
  // The picture pixel of the centre crossing; c and s are the cosine and sine of the turn.
  cv::Point2d centre;
  double c = 1, s = 0, warp = 0, width = 1, height = 1;

  // Stays within warp pixels on each axis. Because q.x spans about ±width/2, the sine's argument
  // spans only about ±1.05 radians, so the distortion bends slowly across the whole picture.
  cv::Point2d Warp(cv::Point2d q) const {
    return {warp * std::sin(2.1 * q.x / width + 0.4) * std::cos(1.7 * q.y / height),
            warp * std::cos(1.9 * q.x / width) * std::sin(2.3 * q.y / height + 0.3)};
  }
  // Rotates by the turn, then adds the warp evaluated at the sheet position, so Backward has to
  // invert the two together.
  cv::Point2d Forward(cv::Point2d q) const {
    const cv::Point2d w = Warp(q);
    return centre + cv::Point2d(c * q.x + s * q.y, -s * q.x + c * q.y) + w;
  }
  // Fixed-point iteration: subtract the warp at the current guess, then undo the rotation with its
  // transpose. Each step shrinks the error by about the warp's slope, e.g. 3 × 2.1 / 380 ≈ 0.017
  // for a 3 px warp, so six steps land far below a pixel.
  cv::Point2d Backward(cv::Point2d p) const {
    cv::Point2d q(0, 0);
    for (int k = 0; k < 6; ++k) {
      const cv::Point2d d = p - centre - Warp(q);
      q = {c * d.x - s * d.y, s * d.x + c * d.y};
    }
    return q;
  }
};

// Of the hills below: some 15 to 40 px between contours on their slopes.
constexpr double ContourInterval = 28;

// Fraction of a one-pixel box covered by a line of the given width, ramping linearly over one
// pixel. With width 1.6 it is 1 at distance 0, 0.3 at distance 1 and 0 from distance 1.3 on.
double Coverage(double distance, double width) { return std::clamp(width / 2 + 0.5 - distance, 0.0, 1.0); }

// The offset from the nearest multiple of step.
double Off(double v, double step) { return v - std::round(v / step) * step; }

// DrawSheet fills the fields up to fc and then sets fc and fs itself; missingI keeps its default,
// so a missing line is always the north-south line i = 2.
struct Layout {
  SheetStyle style;
  Placement place;
  double faceX = 0, faceY = 0;  // half the face, sheet pixels
  double fc = 1, fs = 0;        // the face's turn against the grid
  // Sheet position in the face's own axes, and back.
  cv::Point2d InFace(cv::Point2d q) const { return {fc * q.x - fs * q.y, fs * q.x + fc * q.y}; }
  cv::Point2d FromFace(cv::Point2d f) const { return {fc * f.x + fs * f.y, -fs * f.x + fc * f.y}; }
  // Edges count as inside, so the crossings listed and the ink drawn both stop exactly at the face
  // rectangle.
  bool Inside(cv::Point2d q) const {
    const cv::Point2d f = InFace(q);
    return std::fabs(f.x) <= faceX && std::fabs(f.y) <= faceY;
  }
  int missingI = 2;
};

// How much of the pixel around sheet position q the grid's ink covers.
double GridInk(const Layout& l, cv::Point2d q) {
  const SheetStyle& st = l.style;
  if (!l.Inside(q)) return 0;
  // East-west spacing shrinks by aspect, as on a graticule; dx is the distance to the nearest
  // north-south line, dy to the nearest east-west one.
  const double sx = st.spacing * st.aspect, sy = st.spacing;
  const double dx = std::fabs(Off(q.x, sx)), dy = std::fabs(Off(q.y, sy));
  double ns = Coverage(dx, st.lineWidth), ew = Coverage(dy, st.lineWidth);
  if (st.missingLine && std::lround(q.x / sx) == l.missingI) ns = 0;
  if (st.crossArm > 0) {
    if (dy > st.crossArm) ns = 0;
    if (dx > st.crossArm) ew = 0;
  }
  // max rather than a sum keeps the crossing itself no darker than a single line.
  return std::max(ns, ew);
}

// Contours: level lines of two hills on a gentle slope; streams: a few meanders running north-south.
double Height(cv::Point2d q) {
  const auto hill = [&](double x, double y, double radius) {
    return std::exp(-((q.x - x) * (q.x - x) + (q.y - y) * (q.y - y)) / (2 * radius * radius));
  };
  return 300 * hill(120, -60, 170) + 220 * hill(-230, 120, 130) + 0.03 * (q.x + q.y) + 5;
}

double ContourInk(cv::Point2d q) {
  const double g = Height(q);
  const double gx = (Height(q + cv::Point2d(0.5, 0)) - Height(q - cv::Point2d(0.5, 0)));
  const double gy = (Height(q + cv::Point2d(0, 0.5)) - Height(q - cv::Point2d(0, 0.5)));
  // The offset from the nearest contour level, divided by the height change per pixel (a central
  // difference over 1 px), is roughly a distance in pixels. For example, 2.8 units off with a
  // gradient of 1.4 gives 2 px and no ink. The 0.05 floor avoids dividing by zero on flat ground.
  return Coverage(std::fabs(Off(g, ContourInterval)) / std::max(0.05, std::hypot(gx, gy)), 1.3);
}

double StreamInk(cv::Point2d q) {
  double ink = 0;
  for (const double x0 : {-150.0, 37.0, 205.0}) {
    const double x = x0 + 25 * std::sin(q.y / 45.0 + x0);
    const double slope = 25 / 45.0 * std::cos(q.y / 45.0 + x0);
    // Horizontal distance divided by hypot(1, slope) approximates the distance perpendicular to
    // the meander.
    ink = std::max(ink, Coverage(std::fabs(q.x - x) / std::hypot(1.0, slope), 1.5));
  }
  return ink;
}

void Render(const Layout& l, cv::Mat& picture) {
  const SheetStyle& st = l.style;
  const cv::Vec3d paper = st.paper, ink = st.ink, brown(40, 75, 125), neat(20, 20, 20);
  for (int y = 0; y < picture.rows; ++y) {
    cv::Vec3b* row = picture.ptr<cv::Vec3b>(y);
    for (int x = 0; x < picture.cols; ++x) {
      // Pixel centres sit at +0.5, so true positions are continuous pixel coordinates.
      const cv::Point2d q = l.place.Backward({x + 0.5, y + 0.5});
      cv::Vec3d colour = paper;
      const double grid = GridInk(l, q);
      colour = colour * (1 - grid) + ink * grid;
      if (l.Inside(q)) {
        if (st.streams) {
          const double a = StreamInk(q);
          colour = colour * (1 - a) + ink * a;
        }
        if (st.contours) {
          const double a = ContourInk(q);
          colour = colour * (1 - a) + brown * a;
        }
      }
      const double w = st.neatlineWidth;
      const cv::Point2d f = l.InFace(q);
      // The frame is centred on the face edge and drawn inside or outside the face. Each side
      // reaches only w/2 beyond the other axis's edge, so the sides meet at the corners without
      // running past them.
      const double frame =
          w <= 0
              ? 0
              : std::max(
                    Coverage(std::fabs(std::fabs(f.x) - l.faceX), w) * (std::fabs(f.y) <= l.faceY + w / 2),
                    Coverage(std::fabs(std::fabs(f.y) - l.faceY), w) * (std::fabs(f.x) <= l.faceX + w / 2));
      colour = colour * (1 - frame) + neat * frame;
      if (st.outerFrame > 0) {
        const double ox = l.faceX + st.outerFrame, oy = l.faceY + st.outerFrame;
        const double outer =
            std::max(Coverage(std::fabs(std::fabs(f.x) - ox), 4) * (std::fabs(f.y) <= oy + 2),
                     Coverage(std::fabs(std::fabs(f.y) - oy), 4) * (std::fabs(f.x) <= ox + 2));
        colour = colour * (1 - outer) + neat * outer;
      }
      // saturate_cast rounds and clamps each channel into 0..255.
      row[x] = cv::Vec3b(cv::saturate_cast<uchar>(colour[0]), cv::saturate_cast<uchar>(colour[1]),
                         cv::saturate_cast<uchar>(colour[2]));
    }
  }
}

// A label: black figures on a white mask centred at p; returns the mask.
cv::Rect2d Label(cv::Mat& picture, cv::Point2d p, const std::string& text) {
  int base = 0;
  const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, 0.4, 1, &base);
  const cv::Rect2d mask(p.x - size.width / 2.0 - 3, p.y - size.height / 2.0 - 3, size.width + 6,
                        size.height + 6);
  cv::rectangle(picture, cv::Rect(mask), cv::Scalar(246, 246, 246), cv::FILLED);
  cv::putText(picture, text, cv::Point(int(p.x - size.width / 2.0), int(p.y + size.height / 2.0)),
              cv::FONT_HERSHEY_SIMPLEX, 0.4, cv::Scalar(10, 10, 10), 1, cv::LINE_AA);
  return mask;
}

// Labels over every k-th crossing (those are no longer printed) and over lines between crossings.
void PlaceLabels(const Layout& l, TestSheet& sheet) {
  const SheetStyle& st = l.style;
  int onCrossings = 0, onLines = 0;
  for (size_t k = 0; k < sheet.crossings.size(); k += 7) {
    SheetCrossing& c = sheet.crossings[k];
    if (!c.printed || c.nearEdge) continue;
    if (onCrossings < st.labelsOnCrossings) {
      const cv::Rect2d mask = Label(sheet.picture, {c.x, c.y}, std::to_string(4500 + c.j));
      ++onCrossings;
      for (SheetCrossing& o : sheet.crossings)
        if (mask.contains({o.x, o.y})) o.printed = false;
    } else if (onLines < st.labelsOnLines) {
      const cv::Point2d mid = l.place.Forward({(c.i + 0.5) * st.spacing * st.aspect, -c.j * st.spacing});
      Label(sheet.picture, mid, std::to_string(c.i + 32));
      ++onLines;
    }
  }
}

}  // namespace

// Linear search; nullptr for crossings outside the face, which are never listed.
const SheetCrossing* TestSheet::At(int i, int j) const {
  for (const SheetCrossing& c : crossings)
    if (c.i == i && c.j == j) return &c;
  return nullptr;
}

TestSheet DrawSheet(const SheetStyle& style) {
  Layout l{style, {}, 0, 0, 2};
  const double turn = style.turn * M_PI / 180;
  // For a 380 × 320 picture this puts the centre crossing at (190.3, 159.8), neither on a pixel
  // centre nor on a pixel boundary.
  l.place = {{style.width / 2.0 + 0.3, style.height / 2.0 - 0.2},
             std::cos(turn),
             std::sin(turn),
             style.warp,
             double(style.width),
             double(style.height)};
  // The face: the picture less a margin, its edge between two lines.
  const double sx = style.spacing * style.aspect, sy = style.spacing;
  l.faceX = (std::floor((style.width / 2.0 - 30) / sx) - 0.4) * sx;
  l.faceY = (std::floor((style.height / 2.0 - 30) / sy) - 0.4) * sy;
  l.fc = std::cos(style.faceTurn * M_PI / 180), l.fs = std::sin(style.faceTurn * M_PI / 180);
  TestSheet sheet;
  sheet.picture.create(style.height, style.width, CV_8UC3);
  Render(l, sheet.picture);
  // One line beyond the face on each side, so a turned face loses no crossing; Inside filters the
  // extras.
  const int reachI = int(l.faceX / sx) + 1, reachJ = int(l.faceY / sy) + 1;
  for (int j = -reachJ; j <= reachJ; ++j)
    for (int i = -reachI; i <= reachI; ++i) {
      const cv::Point2d f = l.InFace({i * sx, -j * sy});
      if (!l.Inside({i * sx, -j * sy})) continue;
      SheetCrossing c{i, j};
      // Sheet y runs south, so j, counted north, is negated.
      const cv::Point2d p = l.place.Forward({i * sx, -j * sy});
      c.x = p.x, c.y = p.y;
      c.printed = !(style.missingLine && i == l.missingI);
      // With the numbers above, i = 3 has 136.8 − 114 = 22.8 < 38 and is near the edge. The
      // picture test uses the unscaled north-south spacing on both axes.
      c.nearEdge = l.faceX - std::fabs(f.x) < sx || l.faceY - std::fabs(f.y) < sy ||
                   std::min({p.x, p.y, style.width - p.x, style.height - p.y}) < style.spacing;
      sheet.crossings.push_back(c);
    }
  // Corners of the frame's centre line in face axes, taken back to sheet axes and then to picture
  // pixels.
  for (size_t k = 0; k < 4; ++k)  // north-west, north-east, south-east, south-west
    sheet.neatline[k] =
        l.place.Forward(l.FromFace({(k == 0 || k == 3 ? -1 : 1) * l.faceX, (k < 2 ? -1 : 1) * l.faceY}));
  PlaceLabels(l, sheet);
  if (style.blur > 0) cv::GaussianBlur(sheet.picture, sheet.picture, cv::Size(), style.blur);
  if (style.noise > 0) {
    // A signed 16-bit sum keeps negative noise from wrapping; the conversion back to 8 bits
    // saturates. The seed makes the noise repeatable.
    cv::Mat noise(sheet.picture.size(), CV_16SC3);
    cv::RNG random(style.seed);
    random.fill(noise, cv::RNG::NORMAL, 0, style.noise);
    cv::Mat sum;
    sheet.picture.convertTo(sum, CV_16SC3);
    sum += noise;
    sum.convertTo(sheet.picture, CV_8UC3);
  }
  if (style.jpegQuality > 0) {
    std::vector<uchar> bytes;
    // Round trip through an in-memory JPEG at the chosen quality.
    cv::imencode(".jpg", sheet.picture, bytes, {cv::IMWRITE_JPEG_QUALITY, style.jpegQuality});
    sheet.picture = cv::imdecode(bytes, cv::IMREAD_COLOR);
  }
  return sheet;
}

}  // namespace karovel::testing
