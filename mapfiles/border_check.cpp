#include "mapfiles/border_check.h"

#include <algorithm>
#include <cmath>

namespace karovel::mapfiles {

namespace {

using catalogue::PixelPoint;

// Beyond this many corners the pairwise crossing test would take too long; such borders come from
// outlines traced by the program itself.
constexpr size_t kMostCornersChecked = 4000;

double Cross(const PixelPoint& o, const PixelPoint& a, const PixelPoint& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// True when segments ab and cd share a point other than a shared end (neighbouring edges touch there).
bool SegmentsCross(const PixelPoint& a, const PixelPoint& b, const PixelPoint& c, const PixelPoint& d) {
  if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
      std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
    return false;
  auto same = [](const PixelPoint& p, const PixelPoint& q) { return p.x == q.x && p.y == q.y; };
  if (same(a, c) || same(a, d) || same(b, c) || same(b, d)) return false;  // a corner the border repeats
  const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  // Touching or overlapping along a line: a corner of one lying on the other.
  auto on = [](const PixelPoint& p, const PixelPoint& q, const PixelPoint& r, double side) {
    return side == 0 && std::min(q.x, r.x) <= p.x && p.x <= std::max(q.x, r.x) && std::min(q.y, r.y) <= p.y &&
           p.y <= std::max(q.y, r.y);
  };
  return on(a, c, d, d1) || on(b, c, d, d2) || on(c, a, b, d3) || on(d, a, b, d4);
}

bool CrossesItself(const std::vector<PixelPoint>& border) {
  const size_t n = border.size();
  if (n < 4 || n > kMostCornersChecked) return false;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // the closing edge meets the first at corner 0
      if (SegmentsCross(border[i], border[(i + 1) % n], border[j], border[(j + 1) % n])) return true;
    }
  return false;
}

}  // namespace

std::string BorderProblem(const std::vector<PixelPoint>& border, int32_t width, int32_t height) {
  if (border.size() < 3) return {};
  // A border may reach past the picture (a half of a sheet across longitude 180 keeps the whole sheet's
  // outline; the face is clipped to the picture): only one that misses it altogether is wrong.
  double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
  for (const PixelPoint& p : border) {
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  if (right <= 0 || bottom <= 0 || left >= width || top >= height) return "lies outside its picture";
  return CrossesItself(border) ? "crosses itself" : "";
}

std::string BorderProblemMessage(const std::string& fileName, const std::string& mapName,
                                 const std::string& problem) {
  return "Map file " + fileName + ": the border of map \"" + mapName + "\" " + problem +
         "; the map is kept with it (draw its border again if its face is wrong)";
}

}  // namespace karovel::mapfiles
