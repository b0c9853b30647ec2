#include "sheetgrid/crossing_near.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "sheetgrid/grid_measure.h"

namespace karovel::sheetgrid {

namespace {

// The grey of the picture's part around near, ink bright, as MeasureCrossing reads it; origin is the
// part's top-left corner in the picture.
cv::Mat InkAround(const cv::Mat& picture, cv::Point2d near, int arm, cv::Point& origin) {
  const cv::Rect wanted(int(std::floor(near.x)) - arm, int(std::floor(near.y)) - arm, 2 * arm + 1,
                        2 * arm + 1);
  const cv::Rect part = wanted & cv::Rect(0, 0, picture.cols, picture.rows);
  origin = part.tl();
  cv::Mat grey;
  if (picture.channels() == 3)
    cv::cvtColor(picture(part), grey, cv::COLOR_BGR2GRAY);
  else
    grey = picture(part);
  cv::Mat ink;
  grey.convertTo(ink, CV_32F, -1.0, 255.0);
  return ink;
}

// Two lines crossing: each fitted across its profiles (MeasureCrossing), on both sides of the other.
std::optional<cv::Point2d> LinesCrossing(const cv::Mat& ink, cv::Point2d at, int reach) {
  Settings s;
  s.reach = 14;
  s.search = reach;
  s.half = 3;
  s.minContrast = 25;
  s.sideShare = 0;  // short crosses reach no further than their arms
  const Frame frame{at, {1, 0}, {0, 1}, s.patchArm()};
  std::optional<cv::Point2d> found;
  Frame f = frame;
  for (int pass = 0; pass < 3; ++pass) {  // centred on what it found, so the sampling is symmetric
    const std::optional<Measured> m = MeasureCrossing(ink, f, s);
    if (!m) return std::nullopt;
    f.centre = m->at;
  }
  if (std::hypot(f.centre.x - at.x, f.centre.y - at.y) > reach + 1) return std::nullopt;
  return f.centre;
}

// A straight line along the patch's rows, v = a + b u (u the column, v the row, both pixel centres).
struct ArmFit {
  double a = 0, b = 0;
};

// The line along the rows near row `guess`: in each column away from the other line (at column
// `other`), the ink's centre across the rows within `band` of it; the straight line through those
// centres, fitted twice so that each column looks around the line itself. Nothing when fewer than
// six columns show the line or their centres do not lie on one line.
std::optional<ArmFit> FitArm(const cv::Mat& patch, double guess, double other, int band, float paper) {
  ArmFit fit{guess, 0};
  for (int round = 0; round < 2; ++round) {
    std::vector<cv::Point2d> centres;
    std::vector<double> strengths;
    for (int u = 0; u < patch.cols; ++u) {
      if (std::fabs(u - other) <= band) continue;
      const double expect = fit.a + fit.b * u;
      double sw = 0, sv = 0;
      for (int v = std::max(0, int(expect) - band); v <= std::min(patch.rows - 1, int(expect) + band); ++v) {
        const double w = std::max(0.0f, patch.at<float>(v, u) - paper);
        sw += w, sv += w * v;
      }
      if (sw > 0) centres.push_back({double(u), sv / sw}), strengths.push_back(sw);
    }
    if (strengths.empty()) return std::nullopt;
    const double strongest = *std::max_element(strengths.begin(), strengths.end());
    double n = 0, su = 0, sv = 0, suu = 0, suv = 0;
    for (size_t k = 0; k < centres.size(); ++k)
      if (strengths[k] >= 0.5 * strongest) {
        const cv::Point2d& c = centres[k];
        n += 1, su += c.x, sv += c.y, suu += c.x * c.x, suv += c.x * c.y;
      }
    const double det = n * suu - su * su;
    if (n < 6 || det <= 0) return std::nullopt;
    fit.b = (n * suv - su * sv) / det;
    fit.a = (sv - fit.b * su) / n;
  }
  return std::fabs(fit.b) <= 0.25 ? std::optional<ArmFit>(fit) : std::nullopt;
}

// The row (of a patch, or of its transpose for a column) where the most ink runs.
int StrongestRow(const cv::Mat& patch, float paper) {
  cv::Mat ink;
  cv::max(patch - paper, 0, ink);
  cv::Mat rows;
  cv::reduce(ink, rows, 1, cv::REDUCE_SUM);
  cv::Point best;
  cv::minMaxLoc(rows, nullptr, nullptr, nullptr, &best);
  return best.y;
}

// Where two lines end in each other (a neatline's corner) or cross: each line fitted along the columns
// (rows) where the other is not, and the two lines met.
std::optional<cv::Point2d> ArmsMeeting(const cv::Mat& ink, cv::Point2d at, int reach) {
  const int arm = 16;
  const cv::Rect part(int(at.x) - arm, int(at.y) - arm, 2 * arm + 1, 2 * arm + 1);
  if ((part & cv::Rect(0, 0, ink.cols, ink.rows)) != part) return std::nullopt;
  const cv::Mat patch = ink(part), turned = patch.t();
  std::vector<float> values(patch.begin<float>(), patch.end<float>());
  std::nth_element(values.begin(), values.begin() + long(values.size() / 3), values.end());
  const float paper = values[values.size() / 3];
  double high = 0;
  cv::minMaxLoc(patch, nullptr, &high);
  if (high - paper < 25) return std::nullopt;  // the paper's grain, no line
  const int row = StrongestRow(patch, paper), column = StrongestRow(turned, paper);
  const std::optional<ArmFit> across = FitArm(patch, row, column, 4, paper);
  const std::optional<ArmFit> down = FitArm(turned, column, row, 4, paper);
  if (!across || !down) return std::nullopt;
  // v = a + b u and u = c + d v meet at u = (c + d a) / (1 - d b).
  const double u = (down->a + down->b * across->a) / (1 - down->b * across->b), v = across->a + across->b * u;
  const cv::Point2d found(part.x + u + 0.5, part.y + v + 0.5);
  if (std::hypot(found.x - at.x, found.y - at.y) > reach + 1) return std::nullopt;
  return found;
}

}  // namespace

std::optional<cv::Point2d> CrossingNear(const cv::Mat& picture, cv::Point2d near, int reach) {
  if (picture.empty() || picture.depth() != CV_8U) return std::nullopt;
  cv::Point origin;
  const cv::Mat ink = InkAround(picture, near, 40 + reach, origin);
  const cv::Point2d at = near - cv::Point2d(origin);
  std::optional<cv::Point2d> found = LinesCrossing(ink, at, reach);
  if (!found) found = ArmsMeeting(ink, at, reach);
  if (!found) return std::nullopt;
  return *found + cv::Point2d(origin);
}

}  // namespace karovel::sheetgrid
