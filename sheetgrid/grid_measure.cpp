#include "sheetgrid/grid_measure.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace karovel::sheetgrid {

namespace {

// The ink around the crossing resampled so that its north-south line runs down the middle column and
// its east-west line along the middle row (u = column - arm, v = row - arm).
cv::Mat SamplePatch(const cv::Mat& ink, const Frame& f) {
  const int n = 2 * f.arm + 1;
  cv::Mat mx(n, n, CV_32F), my(n, n, CV_32F);
  for (int r = 0; r < n; ++r) {
    float* px = mx.ptr<float>(r);
    float* py = my.ptr<float>(r);
    for (int c = 0; c < n; ++c) {
      const double u = c - f.arm, v = r - f.arm;
      // OpenCV puts a pixel's centre at its integer position, ours at .5.
      px[c] = float(f.centre.x - 0.5 + u * f.east.x + v * f.south.x);
      py[c] = float(f.centre.y - 0.5 + u * f.east.y + v * f.south.y);
    }
  }
  cv::Mat patch;
  cv::remap(ink, patch, mx, my, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return patch;
}

// The paper under a profile: its lower third, so that the line and a contour or two beside it do not
// raise it.
float PaperOf(const float* first, const float* last) {
  std::vector<float> v(first, last);
  std::nth_element(v.begin(), v.begin() + long(v.size() / 3), v.end());
  return v[v.size() / 3];
}

// One row's view of the line: where its ink's centre lies across the row, and how strong it is.
struct RowHit {
  double v = 0, u = 0, contrast = 0, width = 0;
  bool found = false;
  bool covered = false;  // by darker ink (a contour, a road, a label's letters): says nothing of the line
};

// In patch row r, the line near column expect: the paper is the lower third across the search band, the
// centre the ink-weighted mean over the line's width around the darkest sample.
RowHit CentreInRow(const cv::Mat& patch, int r, double expect, const Settings& s) {
  const int arm = patch.cols / 2;
  const float* row = patch.ptr<float>(r);
  const int mid = int(std::lround(expect)) + arm;
  const int lo = std::max(0, mid - s.search - s.half), hi = std::min(patch.cols - 1, mid + s.search + s.half);
  RowHit hit;
  hit.v = r - arm;
  if (lo >= hi) return hit;
  const float paper = PaperOf(row + lo, row + hi + 1);
  // The ink's local maximum nearest the expected column, so that a contour beside the line is not
  // taken for it; else the darkest sample.
  const int from = std::max(lo + 1, mid - s.half), to = std::min(hi - 1, mid + s.half);
  int k = -1, darkest = from;
  for (int q = from; q <= to; ++q) {
    if (row[q] > row[darkest]) darkest = q;
    const bool peak = row[q] >= row[q - 1] && row[q] >= row[q + 1] && row[q] - paper >= s.minContrast;
    if (peak && (k < 0 || std::abs(q - mid) < std::abs(k - mid))) k = q;
  }
  if (k < 0) k = darkest;
  hit.contrast = row[k] - paper;
  if (hit.contrast <= 0) return hit;
  // Its ink down to the dip on either side (another line's flank left out).
  int a = k, b = k;
  while (a - 1 >= std::max(lo, k - s.half) && row[a - 1] <= row[a] && row[a - 1] > paper) --a;
  while (b + 1 <= std::min(hi, k + s.half) && row[b + 1] <= row[b] && row[b + 1] > paper) ++b;
  double sw = 0, su = 0;
  for (int q = a; q <= b; ++q) {
    const double w = row[q] - paper;
    sw += w, su += w * q;
    if (w > 0.5 * hit.contrast) hit.width += 1;
  }
  hit.u = su / sw - arm;
  hit.covered = hit.contrast > s.maxContrast;
  hit.found = hit.contrast >= s.minContrast && !hit.covered;
  return hit;
}

// The column near the middle where the line down the rows shows best: the rows' ink summed, darker
// ink printed over it left out.
int CoarseColumn(const cv::Mat& patch, const Settings& s) {
  const int arm = patch.cols / 2;
  std::vector<double> sum(size_t(2 * s.search + 1), 0.0);
  for (int r = std::max(0, arm - s.reach); r <= std::min(patch.rows - 1, arm + s.reach); ++r) {
    const float* row = patch.ptr<float>(r) + arm;
    const float paper = PaperOf(row - s.search, row + s.search + 1);
    for (int u = -s.search; u <= s.search; ++u) {
      const double ink = row[u] - paper;
      if (ink > 0 && ink <= s.maxContrast) sum[size_t(u + s.search)] += ink;
    }
  }
  // Of the peaks at least half as strong as the strongest, the one nearest where the line is expected:
  // a contour running beside the line may be stronger.
  const double strongest = *std::max_element(sum.begin(), sum.end());
  int best = 0;
  bool any = false;
  for (int u = -s.search; u <= s.search; ++u) {
    const size_t k = size_t(u + s.search);
    const bool peak = (k == 0 || sum[k] >= sum[k - 1]) && (k + 1 == sum.size() || sum[k] >= sum[k + 1]);
    if (peak && sum[k] >= 0.5 * strongest && (!any || std::abs(u) < std::abs(best))) best = u, any = true;
  }
  return best;
}

struct LineFit {
  double offset = 0, slope = 0, rms = 0;  // u = offset + slope * v
  std::vector<RowHit> hits;
  double Off(const RowHit& h) const { return std::fabs(h.u - offset - slope * h.v); }
  bool Good(const RowHit& h) const { return h.found && Off(h) <= 1.0; }
};

// Fits the rows' centres with a straight line, twice more without those over a pixel off it.
bool FitCentres(LineFit& fit) {
  for (int round = 0; round < 3; ++round) {
    double n = 0, sv = 0, su = 0, svv = 0, svu = 0;
    for (const RowHit& h : fit.hits) {
      if (!h.found || (round > 0 && fit.Off(h) > 1.0)) continue;
      n += 1, sv += h.v, su += h.u, svv += h.v * h.v, svu += h.v * h.u;
    }
    const double det = n * svv - sv * sv;
    if (n < 4 || det <= 0) return false;
    const double slope = (n * svu - sv * su) / det;
    fit.offset = (su - slope * sv) / n, fit.slope = slope;
  }
  double sum = 0, n = 0;
  for (const RowHit& h : fit.hits)
    if (fit.Good(h)) sum += fit.Off(h) * fit.Off(h), n += 1;
  fit.rms = n > 0 ? std::sqrt(sum / n) : 1e9;
  return true;
}

struct Line {
  LineFit fit;
  bool printed = false;
  std::array<double, 2> reach{};  // before and after the other line
  double contrast = 0, width = 0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Each side of the other line on its own: the line must show in most of its profiles that show no
// ink of something else, and so next to the crossing (a label's mask over the crossing hides it
// there); and how far it reaches before a break.
void JudgeSides(Line& line, double otherV, const Settings& s) {
  line.printed = true;
  for (int side = 0; side < 2; ++side) {
    std::vector<const RowHit*> rows;
    for (const RowHit& h : line.fit.hits)
      if ((h.v > otherV) == (side == 1) && !h.covered) rows.push_back(&h);
    if (side == 0) std::reverse(rows.begin(), rows.end());  // outward from the crossing
    int good = 0, empty = 0, innerGood = 0, innerEmpty = 0, misses = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
      const bool ok = line.fit.Good(*rows[k]), blank = !rows[k]->found;
      good += ok, empty += blank;
      if (k < 4) innerGood += ok, innerEmpty += blank;
    }
    // How far the ink runs before a break of three blank profiles.
    for (const RowHit* h : rows) {
      misses = h->found ? 0 : misses + 1;
      if (misses >= 3) break;
      if (line.fit.Good(*h)) line.reach[size_t(side)] = std::fabs(h->v - otherV);
    }
    const double seen = good + empty, share = seen < 5 ? 1 : good / seen;
    if (share < s.sideShare || innerEmpty > s.innerBlanks || (innerGood == 0 && innerEmpty > 0))
      line.printed = false;
  }
}

// The line down the patch's rows near column expect; rows within the other line's width of otherV
// show that line instead and are left out.
Line MeasureLine(const cv::Mat& patch, double expect, double otherV, const Settings& s) {
  const int arm = patch.rows / 2;
  const double gap = s.half + 1.5;
  Line line;
  for (int r = 0; r < patch.rows; ++r) {
    const double v = r - arm;
    if (std::fabs(v - otherV) > gap && std::fabs(v) <= s.reach)
      line.fit.hits.push_back(CentreInRow(patch, r, expect, s));
  }
  if (!FitCentres(line.fit)) return line;
  for (RowHit& h : line.fit.hits)
    h = CentreInRow(patch, int(h.v) + arm, line.fit.offset + line.fit.slope * h.v, s);
  if (!FitCentres(line.fit)) return line;
  JudgeSides(line, otherV, s);
  int good = 0;
  std::vector<double> contrasts, widths;
  for (const RowHit& h : line.fit.hits)
    if (line.fit.Good(h)) good += 1, contrasts.push_back(h.contrast), widths.push_back(h.width);
  line.contrast = Median(contrasts), line.width = Median(widths);
  if (good < 6 || line.fit.rms > 0.6 || std::fabs(line.fit.slope) > 0.25) line.printed = false;
  return line;
}

}  // namespace

std::optional<Measured> MeasureCrossing(const cv::Mat& ink, const Frame& frame, const Settings& s) {
  const cv::Mat patch = SamplePatch(ink, frame);
  const cv::Mat turned = patch.t();  // the east-west line down the rows
  const int arm = frame.arm;
  const double coarseU = CoarseColumn(patch, s), coarseV = CoarseColumn(turned, s);
  Line northSouth = MeasureLine(patch, coarseU, coarseV, s);
  const Line eastWest =
      MeasureLine(turned, coarseV, northSouth.fit.offset + northSouth.fit.slope * coarseV, s);
  northSouth = MeasureLine(patch, northSouth.fit.offset, eastWest.fit.offset, s);
  if (!northSouth.printed || !eastWest.printed) return std::nullopt;
  const LineFit &a = northSouth.fit, &b = eastWest.fit;  // u = a(v), v = b(u)
  const double u = (a.offset + a.slope * b.offset) / (1 - a.slope * b.slope);
  const double v = b.offset + b.slope * u;
  if (std::fabs(u) > s.search + 1 || std::fabs(v) > s.search + 1) return std::nullopt;
  // Ink where the lines meet: a crossing hidden under a label's mask is not printed.
  const float paper = PaperOf(patch.ptr<float>(0), patch.ptr<float>(0) + patch.total());
  const float centre = patch.at<float>(int(std::lround(v)) + arm, int(std::lround(u)) + arm);
  if (centre - paper < s.minContrast) return std::nullopt;
  Measured m;
  m.at = frame.centre + u * frame.east + v * frame.south;
  m.contrast = std::min(northSouth.contrast, eastWest.contrast);
  m.width = 0.5 * (northSouth.width + eastWest.width);
  m.reach = {northSouth.reach[0], northSouth.reach[1], eastWest.reach[0], eastWest.reach[1]};
  return m;
}

}  // namespace karovel::sheetgrid
