#include "sheetgrid/neatline.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace karovel::sheetgrid {

namespace {

// A straight line: a point on it and its unit direction.
struct Line {
  cv::Point2d at, dir;
};

cv::Point2d Unit(cv::Point2d v) { return v / std::max(1e-12, std::hypot(v.x, v.y)); }

std::optional<cv::Point2d> Meet(const Line& a, const Line& b) {
  const double det = a.dir.x * b.dir.y - a.dir.y * b.dir.x;
  if (std::fabs(det) < 1e-6) return std::nullopt;
  const cv::Point2d d = b.at - a.at;
  return a.at + a.dir * ((d.x * b.dir.y - d.y * b.dir.x) / det);
}

// The darkness of the picture at a continuous pixel (bilinear), or -1 off the picture.
float Dark(const cv::Mat& grey, cv::Point2d at) {
  const double x = at.x - 0.5, y = at.y - 0.5;  // pixel centres at whole numbers
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  if (x0 < 0 || y0 < 0 || x0 + 1 >= grey.cols || y0 + 1 >= grey.rows) return -1;
  const float fx = float(x - x0), fy = float(y - y0);
  const uchar* r0 = grey.ptr<uchar>(y0) + x0;
  const uchar* r1 = grey.ptr<uchar>(y0 + 1) + x0;
  const float top = r0[0] + fx * (r0[1] - r0[0]), bottom = r1[0] + fx * (r1[1] - r1[0]);
  return 255 - (top + fy * (bottom - top));
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The crossings' grid: pixel = origin + i alongI + j alongJ, least squares.
struct GridModel {
  cv::Point2d origin, alongI, alongJ;
};

std::optional<GridModel> FitGrid(const std::vector<GridPoint>& crossings, double interval,
                                 std::vector<cv::Point2i>& nodes) {
  if (crossings.size() < 4 || !(interval > 0)) return std::nullopt;
  cv::Mat a(int(crossings.size()), 3, CV_64F), b(int(crossings.size()), 2, CV_64F);
  for (size_t k = 0; k < crossings.size(); ++k) {
    const GridPoint& p = crossings[k];
    nodes.push_back({int(std::lround((p.east - crossings[0].east) / interval)),
                     int(std::lround((p.north - crossings[0].north) / interval))});
    a.at<double>(int(k), 0) = 1, a.at<double>(int(k), 1) = nodes.back().x,
                         a.at<double>(int(k), 2) = nodes.back().y;
    b.at<double>(int(k), 0) = p.x, b.at<double>(int(k), 1) = p.y;
  }
  cv::Mat c;
  if (!cv::solve(a, b, c, cv::DECOMP_SVD)) return std::nullopt;
  GridModel m{{c.at<double>(0, 0), c.at<double>(0, 1)},
              {c.at<double>(1, 0), c.at<double>(1, 1)},
              {c.at<double>(2, 0), c.at<double>(2, 1)}};
  const double cross = m.alongI.x * m.alongJ.y - m.alongI.y * m.alongJ.x;
  if (std::fabs(cross) < 1) return std::nullopt;  // the crossings lie in a line
  return m;
}

// One side of the face as seen from the grid: positions t along it and u outwards across it (pixel =
// t along + u normal), the outermost grid line parallel to it and the crossings' extent along it.
struct Side {
  cv::Point2d along, normal;
  double outermost = 0;  // u of the outermost grid line found (its crossings' median)
  double farthest = 0;   // u of the farthest crossing
  double spacing = 0;    // between the grid lines parallel to the side
  double step = 0;       // between the crossings along it
  double tFrom = 0, tTo = 0;
  std::vector<cv::Point2d> crossings;  // (t, u)
  cv::Point2d At(double t, double u) const { return t * along + u * normal; }
};

// across: the grid step that leaves the face through this side (alongI for east, -alongJ for south).
Side SideOf(const std::vector<GridPoint>& crossings, cv::Point2d lineDir, cv::Point2d across) {
  Side s;
  s.along = Unit(lineDir);
  s.normal = {-s.along.y, s.along.x};
  if (s.normal.dot(across) < 0) s.normal = -s.normal;
  s.spacing = s.normal.dot(across);
  s.step = std::hypot(lineDir.x, lineDir.y);
  s.farthest = -1e300, s.tFrom = 1e300, s.tTo = -1e300;
  for (const GridPoint& p : crossings) {
    const cv::Point2d q(p.x, p.y);
    s.crossings.push_back({q.dot(s.along), q.dot(s.normal)});
    s.farthest = std::max(s.farthest, q.dot(s.normal));
    s.tFrom = std::min(s.tFrom, q.dot(s.along)), s.tTo = std::max(s.tTo, q.dot(s.along));
  }
  std::vector<double> outer;
  for (const GridPoint& p : crossings) {
    const double u = cv::Point2d(p.x, p.y).dot(s.normal);
    if (u > s.farthest - 0.5 * s.spacing) outer.push_back(u);
  }
  s.outermost = Median(outer);
  return s;
}

// A dark line across one profile: its centre (ink-weighted above a share of its contrast) and width.
struct Peak {
  double centre = 0, contrast = 0, width = 0;
  bool closed = false;  // its ink falls back to the paper on both sides within the profile
};

// The dark lines of a profile sampled every step px; paper is the lower third of its samples.
std::vector<Peak> PeaksOf(const std::vector<float>& v, double step, double minContrast) {
  std::vector<Peak> peaks;
  if (v.size() < 5) return peaks;
  std::vector<float> sorted = v;
  std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 3), sorted.end());
  const double paper = sorted[sorted.size() / 3];
  for (size_t k = 1; k + 1 < v.size(); ++k) {
    const double contrast = v[k] - paper;
    if (v[k] < v[k - 1] || v[k] <= v[k + 1] || contrast < minContrast) continue;
    const double base = paper + 0.2 * contrast;
    size_t a = k, b = k;
    while (a > 0 && v[a - 1] > base && v[a - 1] <= v[a]) --a;
    while (b + 1 < v.size() && v[b + 1] > base && v[b + 1] <= v[b]) ++b;
    double sw = 0, su = 0, wide = 0;
    for (size_t q = a; q <= b; ++q) {
      sw += v[q] - base, su += (v[q] - base) * double(q);
      wide += v[q] > paper + 0.5 * contrast;
    }
    peaks.push_back({step * su / sw, contrast, step * wide, a > 0 && b + 1 < v.size()});
  }
  return peaks;
}

// Every dark line crossing the profiles at t every 3 px, from just beyond the outermost crossings near
// each (a face turned against the grid comes closer to them at one end) to a spacing farther; the
// picture's edge ends a profile early. profiles counts them, [from, to] spans them all.
struct SidePeak {
  double t, u, contrast, width;
};

std::vector<SidePeak> PeaksBeyond(const cv::Mat& grey, const Side& side, int& profiles, double& from,
                                  double& to) {
  std::vector<SidePeak> all;
  profiles = 0, from = 1e300, to = -1e300;
  for (double t = side.tFrom; t <= side.tTo; t += 3) {
    double outer = -1e300;
    for (const cv::Point2d& c : side.crossings)
      if (std::fabs(c.x - t) <= 0.75 * side.step) outer = std::max(outer, c.y);
    if (outer < -1e299) outer = side.farthest;
    const double first = outer + 3 + 0.08 * side.spacing, last = outer + 1.1 * side.spacing;
    from = std::min(from, first), to = std::max(to, last);
    std::vector<float> v;
    for (double u = first; u <= last; u += 1) {
      const float d = Dark(grey, side.At(t, u));
      if (d < 0) break;
      v.push_back(d);
    }
    ++profiles;
    for (const Peak& p : PeaksOf(v, 1, 30)) all.push_back({t, first + p.centre, p.contrast, p.width});
  }
  return all;
}

// The straight dark line nearest the grid, within 6 degrees of the side, that most profiles show;
// a line where the next grid line would lie is that line, not the frame.
struct Candidate {
  double slope = 0, offset = 0;  // u = offset + slope (t - tMid)
  int support = 0;
};

std::optional<Candidate> NearestSupported(const std::vector<SidePeak>& peaks, const Side& side, double from,
                                          double to, int profiles) {
  const double tMid = 0.5 * (side.tFrom + side.tTo);
  const int bins = int(to - from) + 8;
  std::vector<Candidate> found;
  for (int a = -60; a <= 60; ++a) {
    const double slope = std::tan(a * 0.1 * M_PI / 180);
    std::vector<int> count(size_t(bins), 0);
    for (const SidePeak& p : peaks) {
      const int b = int(std::floor(p.u - slope * (p.t - tMid) - from)) + 4;
      if (b >= 0 && b < bins) ++count[size_t(b)];
    }
    for (int b = 1; b + 2 < bins; ++b) {
      const int here = count[size_t(b)] + count[size_t(b + 1)];
      if (here < 0.6 * profiles) continue;
      if (here < count[size_t(b - 1)] + count[size_t(b)] ||
          here < count[size_t(b + 1)] + count[size_t(b + 2)])
        continue;
      found.push_back({slope, from + b - 4 + 1, here});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Candidate& x, const Candidate& y) { return x.offset < y.offset; });
  const double nextLine = side.outermost + side.spacing, tolerance = 3 + 0.04 * side.spacing;
  for (size_t k = 0; k < found.size();) {
    // The best of the lines within a few pixels of each other.
    size_t end = k;
    Candidate best = found[k];
    while (end < found.size() && found[end].offset < found[k].offset + 4) {
      if (found[end].support > best.support) best = found[end];
      ++end;
    }
    if (std::fabs(best.offset - nextLine) > tolerance) return best;
    k = end;
  }
  return std::nullopt;
}

// The frame's centre on profiles across line, every px from t0 to t1 along it (t from line.at): only
// profiles where its ink falls back to the paper on both sides (none running along a grid line, a
// contour or a road).
std::vector<cv::Point2f> CentresAlong(const cv::Mat& grey, const Line& line, double t0, double t1,
                                      double halfWindow, double minContrast) {
  const cv::Point2d across(-line.dir.y, line.dir.x);
  const double step = 0.5;
  std::vector<cv::Point2f> centres;
  for (double t = t0; t <= t1; t += 1) {
    std::vector<float> v;
    for (double s = -halfWindow; s <= halfWindow + 1e-9; s += step) {
      const float d = Dark(grey, line.at + t * line.dir + s * across);
      if (d < 0) break;
      v.push_back(d);
    }
    if (v.size() < size_t(2 * halfWindow / step) + 1) continue;
    // The line nearest the side found: a second frame or a road beside it within the window is not it.
    const std::vector<Peak> peaks = PeaksOf(v, step, minContrast);
    const auto nearest = std::min_element(peaks.begin(), peaks.end(), [&](const Peak& a, const Peak& b) {
      return std::fabs(a.centre - halfWindow) < std::fabs(b.centre - halfWindow);
    });
    if (nearest == peaks.end() || !nearest->closed) continue;
    centres.push_back(line.at + t * line.dir + (nearest->centre - halfWindow) * across);
  }
  return centres;
}

// The line through points, robust to a few wild ones; its RMS distance from them.
std::optional<Line> FitPoints(const std::vector<cv::Point2f>& points, double& rms) {
  if (points.size() < 8) return std::nullopt;
  cv::Vec4f f;
  cv::fitLine(points, f, cv::DIST_HUBER, 0, 0.01, 0.01);
  const Line line{{f[2], f[3]}, Unit({f[0], f[1]})};
  double sum = 0;
  for (const cv::Point2f& p : points) {
    const cv::Point2d d = cv::Point2d(p) - line.at;
    const double off = d.x * line.dir.y - d.y * line.dir.x;
    sum += off * off;
  }
  rms = std::sqrt(sum / double(points.size()));
  return line;
}

// A side of the frame as first found, with what the profiles told of the frame.
struct FrameSide {
  Line line;
  cv::Point2d middle;  // on the line, beside the crossings' middle
  double width = 0, contrast = 0;
};

std::optional<FrameSide> FindSide(const cv::Mat& grey, const Side& side) {
  int profiles = 0;
  double from = 0, to = 0;
  const std::vector<SidePeak> peaks = PeaksBeyond(grey, side, profiles, from, to);
  if (profiles == 0) return std::nullopt;
  const std::optional<Candidate> c = NearestSupported(peaks, side, from, to, profiles);
  if (!c) return std::nullopt;
  const double tMid = 0.5 * (side.tFrom + side.tTo);
  std::vector<double> widths, contrasts;
  std::vector<cv::Point2f> points;
  for (const SidePeak& p : peaks)
    if (std::fabs(p.u - c->offset - c->slope * (p.t - tMid)) <= 2)
      points.push_back(side.At(p.t, p.u)), widths.push_back(p.width), contrasts.push_back(p.contrast);
  double rms = 0;
  const std::optional<Line> line = FitPoints(points, rms);
  if (!line) return std::nullopt;
  FrameSide s{*line, side.At(tMid, c->offset), Median(widths), Median(contrasts)};
  return s;
}

// The corner where sides a and b meet, from each measured again over a stretch next to it; nothing when
// the frame does not run up to it.
struct Corner {
  cv::Point2d at;
  double sumSquares = 0;
  int points = 0;
};

std::optional<Corner> MeasureCorner(const cv::Mat& grey, const FrameSide& a, const FrameSide& b,
                                    double spacing) {
  std::optional<cv::Point2d> at = Meet(a.line, b.line);
  if (!at) return std::nullopt;
  Corner corner;
  for (int round = 0; round < 2; ++round) {
    Line local[2];
    corner.sumSquares = 0, corner.points = 0;
    for (int k = 0; k < 2; ++k) {
      const FrameSide& s = k == 0 ? a : b;
      const FrameSide& other = k == 0 ? b : a;
      const double length = std::hypot(s.middle.x - at->x, s.middle.y - at->y);
      const double nearest = other.width + 3,
                   farthest = std::min(std::clamp(spacing, 30.0, 200.0), 0.9 * length);
      const cv::Point2d toward = s.line.dir.dot(s.middle - *at) > 0 ? s.line.dir : -s.line.dir;
      const double halfWindow = s.width + 5;
      const std::vector<cv::Point2f> centres =
          CentresAlong(grey, {*at, toward}, nearest, farthest, halfWindow, 0.5 * s.contrast);
      double rms = 0;
      const std::optional<Line> fitted = FitPoints(centres, rms);
      if (!fitted || double(centres.size()) < 0.5 * (farthest - nearest)) return std::nullopt;
      local[k] = *fitted;
      corner.sumSquares += rms * rms * double(centres.size()), corner.points += int(centres.size());
    }
    at = Meet(local[0], local[1]);
    if (!at) return std::nullopt;
  }
  corner.at = *at;
  return corner;
}

}  // namespace

std::optional<Neatline> FindNeatline(const cv::Mat& picture, const std::vector<GridPoint>& crossings,
                                     double interval) {
  std::vector<cv::Point2i> nodes;
  const std::optional<GridModel> grid = FitGrid(crossings, interval, nodes);
  if (!grid || picture.empty()) return std::nullopt;
  cv::Mat grey = picture;
  if (picture.channels() == 3) cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
  if (grey.type() != CV_8UC1) return std::nullopt;
  // North, east, south, west: each side is parallel to the grid lines that leave the face through
  // the next side.
  const Side sides[4] = {
      SideOf(crossings, grid->alongI, grid->alongJ), SideOf(crossings, grid->alongJ, grid->alongI),
      SideOf(crossings, grid->alongI, -grid->alongJ), SideOf(crossings, grid->alongJ, -grid->alongI)};
  std::vector<FrameSide> frame;
  for (const Side& side : sides) {
    std::optional<FrameSide> s = FindSide(grey, side);
    if (!s) return std::nullopt;
    frame.push_back(*s);
  }
  Neatline neatline;
  double sumSquares = 0;
  int points = 0;
  for (size_t k = 0; k < 4; ++k) {
    // North-west is where west (3) meets north (0), north-east where north meets east, and so on.
    const FrameSide& a = frame[(k + 3) % 4];
    const FrameSide& b = frame[k];
    const std::optional<Corner> c =
        MeasureCorner(grey, a, b, std::min(sides[k].spacing, sides[(k + 3) % 4].spacing));
    if (!c || c->at.x < 0 || c->at.y < 0 || c->at.x > picture.cols || c->at.y > picture.rows)
      return std::nullopt;
    neatline.corners[k] = c->at;
    sumSquares += c->sumSquares, points += c->points;
  }
  neatline.rms = std::sqrt(sumSquares / std::max(1, points));
  // The face holds every crossing.
  std::vector<cv::Point2f> polygon(neatline.corners.begin(), neatline.corners.end());
  for (const GridPoint& p : crossings)
    if (cv::pointPolygonTest(polygon, cv::Point2f(float(p.x), float(p.y)), false) < 0) return std::nullopt;
  return neatline;
}

std::vector<catalogue::PixelPoint> FaceOf(const Neatline& neatline) {
  std::vector<catalogue::PixelPoint> face;
  for (const cv::Point2d& c : neatline.corners) face.push_back({c.x, c.y});
  return face;
}

}  // namespace karovel::sheetgrid
