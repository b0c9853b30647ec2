#include "georef/gcp_fit.h"

#include <gdal_alg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "catalogue/residuals.h"
#include "georef/gcp_layout.h"
#include "georef/gdal_support.h"

namespace karovel::georef {

namespace {

// Points a polynomial of the order needs: its terms per axis.
int MinGcps(int order) { return (order + 1) * (order + 2) / 2; }

struct TransformerDeleter {
  bool spline = false;
  void operator()(void* t) const {
    if (!t) return;
    if (spline)
      GDALDestroyTPSTransformer(t);
    else
      GDALDestroyGCPTransformer(t);
  }
};
using Transformer = std::unique_ptr<void, TransformerDeleter>;

Transformer Create(GcpTransform transform, int count, const GDAL_GCP* gcps) {
  // A spline through points in a line bends the picture round nothing: no placement at all.
  if (transform == GcpTransform::Tps)
    return GcpsInALine(count, gcps)
               ? Transformer(nullptr, TransformerDeleter{true})
               : Transformer(GDALCreateTPSTransformer(count, gcps, FALSE), TransformerDeleter{true});
  const int order = GcpOrder(transform);
  if (count < MinGcps(order)) return Transformer(nullptr, TransformerDeleter{});
  return Transformer(GDALCreateGCPTransformer(count, gcps, order, FALSE), TransformerDeleter{});
}

// Per GCP: the pixel distance between the GCP's pixel and where the transform's inverse (the direction
// a warp samples in) puts its position, and the ground distance between its position and where the
// transform puts its pixel.
std::optional<FitResiduals> ResidualsOf(GcpTransform transform, void* t, int count, const GDAL_GCP* gcps,
                                        const std::string& srsWkt) {
  const GDALTransformerFunc apply = transform == GcpTransform::Tps ? GDALTPSTransform : GDALGCPTransform;
  const size_t n = size_t(count);
  std::vector<double> px(n), py(n), gx(n), gy(n), z(n), z2(n);
  std::vector<int> ok(n), ok2(n);
  for (size_t i = 0; i < size_t(count); ++i) {
    px[i] = gcps[i].dfGCPX, py[i] = gcps[i].dfGCPY;
    gx[i] = gcps[i].dfGCPPixel, gy[i] = gcps[i].dfGCPLine;
  }
  if (!apply(t, TRUE, count, px.data(), py.data(), z.data(), ok.data()) ||
      !apply(t, FALSE, count, gx.data(), gy.data(), z2.data(), ok2.data()))
    return std::nullopt;
  std::vector<double> lon(n), lat(n);
  for (size_t i = 0; i < size_t(count); ++i) lon[i] = gcps[i].dfGCPX, lat[i] = gcps[i].dfGCPY;
  const bool onGround = SystemToLonLat(srsWkt, lon, lat) && SystemToLonLat(srsWkt, gx, gy);
  FitResiduals r;
  double sumPixels = 0, sumMetres = 0;
  for (size_t i = 0; i < size_t(count); ++i) {
    if (!ok[i] || !ok2[i]) return std::nullopt;
    const double pixels = std::hypot(px[i] - gcps[i].dfGCPPixel, py[i] - gcps[i].dfGCPLine);
    const double metres = onGround ? catalogue::EllipsoidDistance(lat[i], lon[i], gy[i], gx[i]) : NAN;
    r.points.push_back(int(i));
    r.pixels.push_back(pixels);
    r.metres.push_back(metres);
    sumPixels += pixels * pixels;
    sumMetres += metres * metres;
  }
  r.rmsPixels = std::sqrt(sumPixels / count);
  r.rmsMetres = std::sqrt(sumMetres / count);
  if (!std::isfinite(r.rmsPixels)) return std::nullopt;
  return r;
}

std::optional<GcpFit> FitBy(GcpTransform transform, int count, const GDAL_GCP* gcps,
                            const std::string& srsWkt) {
  const Transformer t = Create(transform, count, gcps);
  if (!t) return std::nullopt;
  std::optional<FitResiduals> residuals = ResidualsOf(transform, t.get(), count, gcps, srsWkt);
  if (!residuals) return std::nullopt;
  return GcpFit{transform, std::move(*residuals)};
}

// Solves the n x n system a x = b in place (partial pivoting); false when it is singular.
bool Solve(std::vector<double>& a, std::vector<double>& b, int n) {
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[size_t(r * n + c)]) > std::fabs(a[size_t(pivot * n + c)])) pivot = r;
    if (std::fabs(a[size_t(pivot * n + c)]) < 1e-9) return false;
    for (int k = 0; k < n; ++k) std::swap(a[size_t(c * n + k)], a[size_t(pivot * n + k)]);
    std::swap(b[size_t(c)], b[size_t(pivot)]);
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[size_t(r * n + c)] / a[size_t(c * n + c)];
      for (int k = c; k < n; ++k) a[size_t(r * n + k)] -= f * a[size_t(c * n + k)];
      b[size_t(r)] -= f * b[size_t(c)];
    }
  }
  for (int c = 0; c < n; ++c) b[size_t(c)] /= a[size_t(c * n + c)];
  return true;
}

// How far GCP k lies from where the quadratic through its 12 nearest neighbours (position to pixel)
// puts it; nothing when they do not determine one.
std::optional<double> MissByNeighbours(int k, int count, const GDAL_GCP* gcps) {
  const GDAL_GCP& p = gcps[k];
  std::vector<std::pair<double, int>> near;
  for (int i = 0; i < count; ++i)
    if (i != k)
      near.push_back({std::hypot(gcps[i].dfGCPPixel - p.dfGCPPixel, gcps[i].dfGCPLine - p.dfGCPLine), i});
  if (near.size() < 12) return std::nullopt;
  std::partial_sort(near.begin(), near.begin() + 12, near.end());
  const double scale = std::max(
      1e-300, std::hypot(gcps[near[11].second].dfGCPX - p.dfGCPX, gcps[near[11].second].dfGCPY - p.dfGCPY));
  std::vector<double> normal(36, 0.0), bx(6, 0.0), by(6, 0.0);
  for (size_t n = 0; n < 12; ++n) {
    const GDAL_GCP& q = gcps[near[n].second];
    const double u = (q.dfGCPX - p.dfGCPX) / scale, v = (q.dfGCPY - p.dfGCPY) / scale;
    const double terms[6] = {1, u, v, u * u, u * v, v * v};
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 6; ++c) normal[size_t(r * 6 + c)] += terms[r] * terms[c];
      bx[size_t(r)] += terms[r] * q.dfGCPPixel, by[size_t(r)] += terms[r] * q.dfGCPLine;
    }
  }
  std::vector<double> copy = normal;
  if (!Solve(normal, bx, 6) || !Solve(copy, by, 6)) return std::nullopt;
  return std::hypot(bx[0] - p.dfGCPPixel, by[0] - p.dfGCPLine);
}

// How accurately the points were measured, in pixels: the RMS of how far each lies from a smooth
// surface through its neighbours, which follows any smooth distortion of the sheet. Nothing for fewer
// than MinSplineGcps points.
std::optional<double> PointScatter(int count, const GDAL_GCP* gcps) {
  if (count < MinSplineGcps) return std::nullopt;
  double sum = 0;
  int n = 0;
  for (int k = 0; k < count; ++k)
    if (const std::optional<double> miss = MissByNeighbours(k, count, gcps)) sum += *miss * *miss, ++n;
  if (n == 0) return std::nullopt;
  return std::sqrt(sum / n);
}

std::optional<GcpFit> FitAutomatically(int count, const GDAL_GCP* gcps, const std::string& srsWkt) {
  // A polynomial that misses the points by more than they scatter about their own neighbours bends
  // the sheet less than its paper is bent: the spline then places it better.
  const double enough =
      std::clamp(PointScatter(count, gcps).value_or(GcpFitRmsPixels), 0.05, GcpFitRmsPixels);
  std::optional<GcpFit> best;
  for (const GcpTransform t : {GcpTransform::Poly1, GcpTransform::Poly2, GcpTransform::Poly3}) {
    std::optional<GcpFit> fit = FitBy(t, count, gcps, srsWkt);
    if (!fit) continue;
    if (fit->residuals.rmsPixels <= enough) return fit;
    if (!best || fit->residuals.rmsPixels < best->residuals.rmsPixels) best = std::move(fit);
  }
  if (count >= MinSplineGcps)
    if (std::optional<GcpFit> spline = FitBy(GcpTransform::Tps, count, gcps, srsWkt)) return spline;
  return best;
}

}  // namespace

std::optional<GcpTransform> GcpTransformNamed(const std::string& text) {
  if (text == "auto") return GcpTransform::Auto;
  if (text == "poly1") return GcpTransform::Poly1;
  if (text == "poly2") return GcpTransform::Poly2;
  if (text == "poly3") return GcpTransform::Poly3;
  if (text == "tps") return GcpTransform::Tps;
  return std::nullopt;
}

std::string GcpTransformText(GcpTransform transform) {
  if (transform == GcpTransform::Tps) return "thin-plate spline";
  if (transform == GcpTransform::Auto) return "GDAL's polynomial";
  return "polynomial of order " + std::to_string(GcpOrder(transform));
}

int GcpOrder(GcpTransform transform) {
  switch (transform) {
    case GcpTransform::Auto:
      return 0;
    case GcpTransform::Poly1:
      return 1;
    case GcpTransform::Poly2:
      return 2;
    case GcpTransform::Poly3:
      return 3;
    case GcpTransform::Tps:
      return -1;
  }
  return 0;
}

std::optional<GcpFit> FitGcps(GDALDatasetH dataset, const std::string& srsWkt, GcpTransform asked,
                              std::string& error) {
  GdalErrors errors;
  const int count = GDALGetGCPCount(dataset);
  const GDAL_GCP* gcps = GDALGetGCPs(dataset);
  std::optional<GcpFit> fit =
      asked == GcpTransform::Auto ? FitAutomatically(count, gcps, srsWkt) : FitBy(asked, count, gcps, srsWkt);
  if (!fit) {
    const std::string what = asked == GcpTransform::Auto ? "transform" : GcpTransformText(asked);
    const bool few = count < 3 || (GcpOrder(asked) > 0 && count < MinGcps(GcpOrder(asked)));
    error = "its " + std::to_string(count) + " GCPs determine no " + what + " (" +
            errors.Text(few ? "too few of them" : "they lie in a line") + ")";
  }
  return fit;
}

std::string GcpFitSummary(const GcpFit& fit) {
  return GcpTransformText(fit.transform) + ": " + ResidualSummary(fit.residuals);
}

}  // namespace karovel::georef
