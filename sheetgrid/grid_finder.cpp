#include "sheetgrid/grid_finder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "sheetgrid/grid_measure.h"

namespace karovel::sheetgrid {

namespace {

// A crossing's place in the grid: i counts lines eastwards, j northwards, from the first placed point.
struct Node {
  int i = 0, j = 0;
  bool operator<(const Node& o) const { return i != o.i ? i < o.i : j < o.j; }
};

// Continuous pixel of the grid position (i, j): x = c0 + c1 i + c2 j, y = c3 + c4 i + c5 j.
struct Affine {
  double c[6] = {0, 0, 0, 0, 0, 0};
  cv::Point2d At(double i, double j) const {
    return {c[0] + c[1] * i + c[2] * j, c[3] + c[4] * i + c[5] * j};
  }
  cv::Point2d AlongI() const { return {c[1], c[4]}; }
  cv::Point2d AlongJ() const { return {c[2], c[5]}; }
};

struct Sample {
  double i, j;
  cv::Point2d at;
};

// The least-squares affine through the samples; nothing when they lie in a line.
std::optional<Affine> FitAffine(const std::vector<Sample>& samples) {
  if (samples.size() < 3) return std::nullopt;
  double mi = 0, mj = 0, mx = 0, my = 0;
  for (const Sample& s : samples) mi += s.i, mj += s.j, mx += s.at.x, my += s.at.y;
  const double n = double(samples.size());
  mi /= n, mj /= n, mx /= n, my /= n;
  double sii = 0, sij = 0, sjj = 0, six = 0, sjx = 0, siy = 0, sjy = 0;
  for (const Sample& s : samples) {
    const double di = s.i - mi, dj = s.j - mj, dx = s.at.x - mx, dy = s.at.y - my;
    sii += di * di, sij += di * dj, sjj += dj * dj;
    six += di * dx, sjx += dj * dx, siy += di * dy, sjy += dj * dy;
  }
  const double det = sii * sjj - sij * sij;
  if (det <= 1e-6 * (sii + sjj) * (sii + sjj)) return std::nullopt;
  Affine a;
  a.c[1] = (six * sjj - sjx * sij) / det, a.c[2] = (sjx * sii - six * sij) / det;
  a.c[4] = (siy * sjj - sjy * sij) / det, a.c[5] = (sjy * sii - siy * sij) / det;
  a.c[0] = mx - a.c[1] * mi - a.c[2] * mj;
  a.c[3] = my - a.c[4] * mi - a.c[5] * mj;
  return a;
}

// Through two samples: the turn and scale of a sheet printed north up, east stretched by eastScale (the
// cosine of the latitude for a graticule); nothing when they are one crossing.
std::optional<Affine> FitSimilarity(const Sample& a, const Sample& b, double eastScale) {
  using C = std::complex<double>;
  const C za(a.at.x, -a.at.y), zb(b.at.x, -b.at.y);
  const C wa(eastScale * a.i, a.j), wb(eastScale * b.i, b.j);
  if (std::abs(wb - wa) == 0) return std::nullopt;
  const C k = (zb - za) / (wb - wa), t = za - k * wa;
  const C perI = k * eastScale, perJ = k * C(0, 1);
  Affine m;
  m.c[0] = t.real(), m.c[1] = perI.real(), m.c[2] = perJ.real();
  m.c[3] = -t.imag(), m.c[4] = -perI.imag(), m.c[5] = -perJ.imag();
  return m;
}

// The affine of the samples, or of the first two apart when they lie in a line.
std::optional<Affine> FitModel(const std::vector<Sample>& samples, double eastScale) {
  if (std::optional<Affine> a = FitAffine(samples)) return a;
  for (size_t k = 1; k < samples.size(); ++k)
    if (std::optional<Affine> a = FitSimilarity(samples[0], samples[k], eastScale)) return a;
  return std::nullopt;
}

cv::Point2d Unit(cv::Point2d v) { return v / std::max(1e-12, std::hypot(v.x, v.y)); }

Frame FrameAt(const Affine& model, Node n, int arm) {
  return {model.At(n.i, n.j), Unit(model.AlongI()), Unit(-model.AlongJ()), arm};
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The ink at a placed crossing: along each of its four arms, the pixel across the arm farthest in
// colour from the paper around the crossing; the median of those, so that a contour or a stream over one
// arm does not count.
struct InkSample {
  cv::Vec3d ink, paper;
};

cv::Vec3d PixelAt(const cv::Mat& bgr, cv::Point2d at) {
  const int x = std::clamp(int(std::floor(at.x)), 0, bgr.cols - 1),
            y = std::clamp(int(std::floor(at.y)), 0, bgr.rows - 1);
  return bgr.at<cv::Vec3b>(y, x);
}

InkSample InkAround(const cv::Mat& bgr, cv::Point2d at, cv::Point2d east, double ring) {
  const cv::Point2d south(-east.y, east.x);
  std::vector<double> channels[3];
  for (int k = 0; k < 48; ++k) {
    const double a = 2 * M_PI * k / 48;
    const cv::Vec3d p = PixelAt(bgr, at + ring * cv::Point2d(std::cos(a), std::sin(a)));
    for (int c = 0; c < 3; ++c) channels[c].push_back(p[c]);
  }
  InkSample s;
  for (int c = 0; c < 3; ++c) s.paper[c] = Median(channels[c]), channels[c].clear();
  for (const cv::Point2d& arm : {east, -east, south, -south})
    for (int t = 3; t <= 8; ++t) {
      cv::Vec3d darkest = s.paper;
      for (int across = -2; across <= 2; ++across) {
        const cv::Vec3d p = PixelAt(bgr, at + t * arm + across * cv::Point2d(-arm.y, arm.x));
        if (cv::norm(p - s.paper) > cv::norm(darkest - s.paper)) darkest = p;
      }
      for (int c = 0; c < 3; ++c) channels[c].push_back(darkest[c]);
    }
  for (int c = 0; c < 3; ++c) s.ink[c] = Median(channels[c]);
  return s;
}

// The picture as one float channel in which the grid's ink is bright on paper near 0: each pixel's
// colour projected on the way from the paper's colour to the ink's at the placed crossings, so that a
// coloured grid keeps its full contrast. Converted by strips to keep the memory down.
cv::Mat InkChannel(const cv::Mat& picture, const std::vector<cv::Point2d>& placed, cv::Point2d east,
                   double ring, double& contrast) {
  cv::Mat bgr = picture;
  if (picture.channels() == 1) cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
  cv::Vec3d toInk(0, 0, 0), paper(0, 0, 0);
  for (const cv::Point2d& p : placed) {
    const InkSample s = InkAround(bgr, p, east, ring);
    toInk += s.paper - s.ink;
    paper += s.paper;
  }
  toInk /= double(placed.size()), paper /= double(placed.size());
  contrast = cv::norm(toInk);
  const cv::Vec3d d = contrast > 0 ? toInk / contrast : cv::Vec3d(1, 1, 1) / std::sqrt(3.0);
  const cv::Matx14f project(float(-d[0]), float(-d[1]), float(-d[2]), float(paper.dot(d)));
  cv::Mat ink(bgr.rows, bgr.cols, CV_32F);
  for (int y = 0; y < bgr.rows; y += 256) {
    const cv::Range rows(y, std::min(bgr.rows, y + 256));
    cv::Mat strip;
    bgr.rowRange(rows).convertTo(strip, CV_32FC3);
    cv::Mat out = ink.rowRange(rows);
    cv::transform(strip, out, project);
  }
  return ink;
}

struct Finder {
  const cv::Mat& ink;
  double eastScale = 1;
  Settings settings;
  std::map<Node, cv::Point2d> found;

  // The affine of every crossing found, or fallback.
  Affine SheetModel(const Affine& fallback) const {
    std::vector<Sample> all;
    for (const auto& [n, at] : found) all.push_back({double(n.i), double(n.j), at});
    return FitModel(all, eastScale).value_or(fallback);
  }

  bool Inside(cv::Point2d at) const {
    const double margin = (settings.patchArm() + 2) * 1.5;
    return at.x >= margin && at.y >= margin && at.x <= ink.cols - margin && at.y <= ink.rows - margin;
  }

  // The crossings found within radius lines of n, n itself left out.
  std::vector<Sample> Near(Node n, int radius) const {
    std::vector<Sample> near;
    for (int dj = -radius; dj <= radius; ++dj)
      for (int di = -radius; di <= radius; ++di) {
        if (di == 0 && dj == 0) continue;
        const auto it = found.find({n.i + di, n.j + dj});
        if (it != found.end()) near.push_back({double(n.i + di), double(n.j + dj), it->second});
      }
    return near;
  }

  // The grid's local shape around n from the crossings found near it, else the whole sheet's.
  Affine ModelAt(Node n, const Affine& sheet) const {
    for (const int radius : {2, 3}) {
      const std::vector<Sample> near = Near(n, radius);
      if (near.size() >= 4)
        if (std::optional<Affine> a = FitAffine(near)) return *a;
    }
    return sheet;
  }

  // The crossing at n measured, then measured again centred on that so the sampling is symmetric.
  std::optional<Measured> Measure(Node n, const Affine& model) const {
    Frame frame = FrameAt(model, n, settings.patchArm());
    if (!Inside(frame.centre)) return std::nullopt;
    const cv::Point2d predicted = frame.centre;
    std::optional<Measured> m;
    for (int pass = 0; pass < 3; ++pass) {
      m = MeasureCrossing(ink, frame, settings);
      if (!m || !Inside(m->at)) return std::nullopt;
      frame.centre = m->at;
    }
    if (std::hypot(m->at.x - predicted.x, m->at.y - predicted.y) > settings.search) return std::nullopt;
    return m;
  }
};

// What the placed crossings tell of the grid's lines: their contrast, width and, for crosses, how far
// the arms reach.
bool LearnFromPlaced(Finder& finder, const std::vector<Node>& nodes, const Affine& model) {
  std::vector<double> contrasts, widths, reaches;
  for (const Node& n : nodes) {
    const std::optional<Measured> m = finder.Measure(n, model);
    if (!m) continue;
    finder.found[n] = m->at;
    contrasts.push_back(m->contrast), widths.push_back(m->width);
    reaches.insert(reaches.end(), m->reach.begin(), m->reach.end());
  }
  if (finder.found.empty()) return false;
  Settings& s = finder.settings;
  s.minContrast = 0.4 * Median(contrasts);
  s.maxContrast = 1.8 * Median(contrasts);
  s.half = std::clamp(int(std::lround(Median(widths) / 2)) + 1, 1, 6);
  s.reach = std::clamp(int(Median(reaches)), s.half + 6, s.reach);
  return true;
}

// The crossings found whose neighbours all around put them more than a pixel elsewhere: a stream or a
// road taken for the line.
void DropOutliers(Finder& finder) {
  std::vector<Node> wrong;
  for (const auto& [n, at] : finder.found) {
    const std::vector<Sample> near = finder.Near(n, 2);
    if (near.size() < 5) continue;
    const std::optional<Affine> a = FitAffine(near);
    if (!a) continue;
    const cv::Point2d p = a->At(n.i, n.j);
    if (std::hypot(p.x - at.x, p.y - at.y) > 1.0) wrong.push_back(n);
  }
  for (const Node& n : wrong) finder.found.erase(n);
}

// The grid positions whose crossing may lie on the picture, nearest to the placed ones first.
std::vector<Node> Candidates(const Affine& model, const cv::Mat& ink, const std::vector<Node>& placed,
                             double eastScale) {
  const double det = model.c[1] * model.c[5] - model.c[2] * model.c[4];
  int lo[2] = {1 << 30, 1 << 30}, hi[2] = {-(1 << 30), -(1 << 30)};
  for (const auto& [x, y] : {std::pair{0, 0}, {ink.cols, 0}, {0, ink.rows}, {ink.cols, ink.rows}}) {
    const double dx = x - model.c[0], dy = y - model.c[3];
    const double i = (model.c[5] * dx - model.c[2] * dy) / det, j = (model.c[1] * dy - model.c[4] * dx) / det;
    lo[0] = std::min(lo[0], int(std::floor(i)) - 2), hi[0] = std::max(hi[0], int(std::ceil(i)) + 2);
    lo[1] = std::min(lo[1], int(std::floor(j)) - 2), hi[1] = std::max(hi[1], int(std::ceil(j)) + 2);
  }
  std::vector<std::pair<double, Node>> order;
  for (int j = lo[1]; j <= hi[1]; ++j)
    for (int i = lo[0]; i <= hi[0]; ++i) {
      double nearest = 1e300;
      for (const Node& p : placed) nearest = std::min(nearest, std::hypot((i - p.i) * eastScale, j - p.j));
      order.push_back({nearest, {i, j}});
    }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Node> nodes;
  for (const auto& o : order) nodes.push_back(o.second);
  return nodes;
}

// Measures every other crossing, outwards from the placed ones, each where the crossings found around
// it put it, so that the paper's own distortion is followed.
void SpreadOverSheet(Finder& finder, Affine sheet, const std::vector<Node>& placed,
                     const GridRequest& request) {
  size_t fitted = finder.found.size();
  const std::vector<Node> candidates = Candidates(sheet, finder.ink, placed, finder.eastScale);
  for (size_t k = 0; k < candidates.size(); ++k) {
    const Node& n = candidates[k];
    if (Progress* progress = request.progress) {
      progress->CheckCancel();
      const auto percent = int32_t(request.progressFrom + int64_t(request.progressTo - request.progressFrom) *
                                                              int64_t(k) / int64_t(candidates.size()));
      if (percent != progress->progressPercent)
        progress->progressPercent = percent, progress->UpdateProgress();
    }
    if (finder.found.count(n)) continue;
    if (const std::optional<Measured> m = finder.Measure(n, finder.ModelAt(n, sheet)))
      finder.found[n] = m->at;
    if (finder.found.size() >= fitted * 5 / 4 + 4)
      sheet = finder.SheetModel(sheet), fitted = finder.found.size();
  }
}

// The placed points' grid positions and pixels; error set when one does not lie on the grid.
std::vector<Sample> PlacedSamples(const GridRequest& request, std::string& error) {
  std::vector<Sample> samples;
  const GridPoint& first = request.placed[0];
  for (size_t k = 0; k < request.placed.size(); ++k) {
    const GridPoint& p = request.placed[k];
    const double i = (p.east - first.east) / request.interval, j = (p.north - first.north) / request.interval;
    if (std::fabs(i - std::round(i)) > 0.02 || std::fabs(j - std::round(j)) > 0.02) {
      error = "point " + std::to_string(k + 1) + " is not on a crossing of the grid through point 1 " +
              "(its coordinates differ from point 1's by other than a whole number of intervals)";
      return {};
    }
    samples.push_back({std::round(i), std::round(j), {p.x, p.y}});
  }
  return samples;
}

}  // namespace

std::vector<GridPoint> FindGridCrossings(const cv::Mat& picture, const GridRequest& request,
                                         std::string& error) {
  error.clear();
  if (!(request.interval > 0) || request.placed.size() < 2) {
    error = "two placed crossings and an interval above 0 are needed";
    return {};
  }
  std::vector<Sample> placed = PlacedSamples(request, error);
  if (!error.empty()) return {};
  const double eastScale = request.degrees ? std::cos(request.placed[0].north * M_PI / 180) : 1.0;
  std::optional<Affine> model = FitModel(placed, eastScale);
  if (!model) {
    error = "the placed points are all one crossing";
    return {};
  }
  const double spacing = std::min(std::hypot(model->c[1], model->c[4]), std::hypot(model->c[2], model->c[5]));
  if (spacing < 12) {
    error = "the placed points put the grid's lines " + std::to_string(int(spacing)) +
            " px apart; at least 12 px are needed";
    return {};
  }
  std::vector<cv::Point2d> pixels;
  std::vector<Node> nodes;
  for (const Sample& s : placed) pixels.push_back(s.at), nodes.push_back({int(s.i), int(s.j)});
  double inkContrast = 0;
  const cv::Mat ink =
      InkChannel(picture, pixels, Unit(model->AlongI()), std::clamp(0.25 * spacing, 6.0, 40.0), inkContrast);
  Finder finder{ink, eastScale, {}, {}};
  Settings& s = finder.settings;
  s.reach = std::clamp(int(0.4 * spacing), 8, 48);
  s.search = std::clamp(int(0.15 * spacing), 4, 16);
  s.half = 3;
  s.minContrast = 0.3 * inkContrast;
  s.maxContrast = 1.7 * inkContrast;
  s.sideShare = 0;  // crosses: their arms' reach is not known yet
  if (!LearnFromPlaced(finder, nodes, *model)) return {};
  s.search = std::clamp(int(0.1 * spacing), 3, 10);
  s.sideShare = 0.5;
  SpreadOverSheet(finder, finder.SheetModel(*model), nodes, request);
  DropOutliers(finder);
  std::vector<GridPoint> points;
  const GridPoint& first = request.placed[0];
  for (const auto& [n, at] : finder.found)
    points.push_back({at.x, at.y, first.east + n.i * request.interval, first.north + n.j * request.interval});
  std::sort(points.begin(), points.end(), [](const GridPoint& a, const GridPoint& b) {
    return a.north != b.north ? a.north > b.north : a.east < b.east;
  });
  return points;
}

}  // namespace karovel::sheetgrid
