#include "georef/gcp_fit.h"

#include <cpl_conv.h>
#include <gtest/gtest.h>

#include <cmath>

#include "georef/gdal_support.h"
#include "tests/georef/georef_fixture.h"
#include "tests/support/temp_dir.h"

namespace karovel::georef {
namespace {

using namespace karovel::georef::testing;

constexpr int Width = 200, Height = 100;
constexpr double Step = 1e-4;  // degrees a pixel

// A scan turned by 1.5 degrees, then bent by a distortion of a few pixels (in pixels, from x and y).
Placement Bent(const std::function<void(double x, double y, double& dx, double& dy)>& distortion) {
  const double c = std::cos(1.5 * M_PI / 180), s = std::sin(1.5 * M_PI / 180);
  return [=](double x, double y, double& lon, double& lat) {
    double dx = 0, dy = 0;
    distortion(x, y, dx, dy);
    x += dx, y += dy;
    lon = 24.7 + Step * (c * x + s * y);
    lat = 59.4 + Step * (s * x - c * y);
  };
}

std::string ExportedWkt(OGRSpatialReferenceH srs) {
  char* wkt = nullptr;
  if (srs) OSRExportToWkt(srs, &wkt);
  const std::string text = wkt ? wkt : "";
  CPLFree(wkt);
  return text;
}

std::vector<std::array<double, 2>> GridOf(int columns, int rows) {
  std::vector<std::array<double, 2>> pixels;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i)
      pixels.push_back({Width * (i + 0.5) / columns, Height * (j + 0.5) / rows});
  return pixels;
}

struct FitCase {
  const char* name;
  std::vector<std::array<double, 2>> pixels;
  std::function<void(double, double, double&, double&)> distortion;
  GcpTransform asked;
  std::optional<GcpTransform> chosen;  // nothing: no fit
};

// The automatic choice takes the lowest order the points' layout supports that fits them within a
// pixel, then a spline for many points; a transform the layout cannot determine is refused (a spline
// too, through fewer than three points not in a line).
TEST(FitGcps, ChoosesTheLowestTransformThatFitsTheLayout) {
  const auto none = [](double, double, double& dx, double& dy) { dx = dy = 0; };
  const auto bowed = [](double x, double, double&, double& dy) { dy = 40 * (x / Width) * (x / Width); };
  const auto wavy = [](double x, double y, double& dx, double& dy) {
    dx = 3 * std::sin(x / Width * 3 * M_PI) * std::sin(y / Height * 2 * M_PI);
    dy = 3 * std::cos(x / Width * 2 * M_PI) * std::sin(y / Height * 3 * M_PI);
  };
  // A gentle bend that a polynomial fits within a pixel but not within the points' own accuracy, and
  // points clicked half a pixel off on a flat sheet.
  const auto gentle = [](double x, double y, double& dx, double& dy) {
    dx = 0.6 * std::sin(x / Width * 3 * M_PI) * std::sin(y / Height * 2 * M_PI);
    dy = 0.6 * std::cos(x / Width * 2 * M_PI) * std::sin(y / Height * 3 * M_PI);
  };
  const auto clicked = [](double x, double y, double& dx, double& dy) {
    const double h = std::sin(x * 12.9898 + y * 78.233) * 43758.5453;
    dx = h - std::floor(h) - 0.5, dy = 10 * h - std::floor(10 * h) - 0.5;
  };
  std::vector<std::array<double, 2>> twoLines;
  for (int i = 0; i < 4; ++i) twoLines.push_back({20.0 + 50 * i, 2}), twoLines.push_back({20.0 + 50 * i, 97});
  const FitCase cases[] = {
      {"8 points on two lines", twoLines, none, GcpTransform::Auto, GcpTransform::Poly1},
      {"order 2 on two lines", twoLines, none, GcpTransform::Poly2, std::nullopt},
      {"a bowed sheet", GridOf(3, 3), bowed, GcpTransform::Auto, GcpTransform::Poly2},
      {"local distortion", GridOf(7, 7), wavy, GcpTransform::Auto, GcpTransform::Tps},
      {"asked order 1", GridOf(7, 7), wavy, GcpTransform::Poly1, GcpTransform::Poly1},
      {"a spline through 2", GridOf(2, 1), none, GcpTransform::Tps, std::nullopt},
      {"a spline through 6 in a line", GridOf(6, 1), none, GcpTransform::Tps, std::nullopt},
      {"a gentle bend measured finely", GridOf(7, 7), gentle, GcpTransform::Auto, GcpTransform::Tps},
      {"clicks on a flat sheet", GridOf(7, 7), clicked, GcpTransform::Auto, GcpTransform::Poly1},
  };
  karovel::testing::TempDir dir;
  InitGdal();
  for (const FitCase& c : cases) {
    const std::string path = dir.File("gcps.tif");
    WriteGeoTiffWithGcpsAt(path, karovel::testing::PatternImage(Width, Height), c.pixels, Bent(c.distortion),
                           "EPSG:4326");
    const Dataset dataset(GDALOpen(path.c_str(), GA_ReadOnly));
    ASSERT_TRUE(dataset);
    std::string error;
    const std::optional<GcpFit> fit =
        FitGcps(dataset.get(), ExportedWkt(GDALGetGCPSpatialRef(dataset.get())), c.asked, error);
    ASSERT_EQ(fit.has_value(), c.chosen.has_value()) << c.name << ": " << error;
    if (!fit) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(fit->transform, *c.chosen) << c.name;
    const FitResiduals& r = fit->residuals;
    ASSERT_EQ(r.pixels.size(), c.pixels.size());
    // What is reported is what the fit misses: within a pixel where it was chosen for that.
    if (c.asked == GcpTransform::Auto) {
      EXPECT_LE(r.rmsPixels, GcpFitRmsPixels) << c.name;
    }
    // A pixel is about 6 m wide and 11 m high here (the ground miss is taken the other way round, from
    // the pixel, so it may differ a little).
    for (size_t i = 0; i < r.pixels.size(); ++i) {
      EXPECT_GE(r.metres[i], r.pixels[i] * 4 - 0.05) << c.name << " " << i;
      EXPECT_LE(r.metres[i], r.pixels[i] * 14 + 0.05) << c.name << " " << i;
    }
  }
}

}  // namespace
}  // namespace karovel::georef
