#include "georef/gcp_fit.h"

#include <gdal_alg.h>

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

std::optional<GcpFit> FitAutomatically(int count, const GDAL_GCP* gcps, const std::string& srsWkt) {
  std::optional<GcpFit> best;
  for (const GcpTransform t : {GcpTransform::Poly1, GcpTransform::Poly2, GcpTransform::Poly3}) {
    std::optional<GcpFit> fit = FitBy(t, count, gcps, srsWkt);
    if (!fit) continue;
    if (fit->residuals.rmsPixels <= GcpFitRmsPixels) return fit;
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
