/*
 * Turns the text a user types for a coordinate system into a GDAL spatial reference, trying GDAL's
 * own parsing first and then a bare EPSG number, a UTM shorthand or a name from PROJ's database.
 * Every public function goes through ReadSystem, which also fixes the axis order to easting (or
 * longitude) first. On top of that it builds WKT, converts grid positions to WGS 84
 * longitude/latitude, searches the database by words, and fits an affine transform in a chosen
 * system with per-point residuals in pixels and metres. The database list is read once and shared
 * by every call.
 */
#include "georef/coordinate_system.h"

#include <cpl_conv.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>

#include "catalogue/calibration.h"
#include "catalogue/residuals.h"
#include "georef/affine_fit.h"
#include "georef/gdal_support.h"

namespace karovel::georef {

namespace {

// Lets a unique_ptr free the transformation that OGRCreateCoordinateTransformation allocated.
struct TransformDeleter {
  void operator()(OGRCoordinateTransformation* t) const { OGRCoordinateTransformation::DestroyCT(t); }
};
using Transform = std::unique_ptr<OGRCoordinateTransformation, TransformDeleter>;

// The 2D geographic and projected systems of PROJ's database, read once.
const std::vector<SystemName>& DatabaseSystems() {
  // Built on first use; a function-local static is initialised once even with concurrent callers.
  // Entries are skipped when deprecated, lacking a name, authority or code, or not 2D geographic
  // or projected. Codes take the form "AUTH:code", such as "EPSG:4326".
  static const std::vector<SystemName> systems = [] {
    InitGdal();
    std::vector<SystemName> list;
    int count = 0;
    OSRCRSInfo** infos = OSRGetCRSInfoListFromDatabase(nullptr, nullptr, &count);
    for (int i = 0; infos && i < count; ++i) {
      const OSRCRSInfo& c = *infos[i];
      if (c.bDeprecated || !c.pszName || !c.pszAuthName || !c.pszCode) continue;
      if (c.eType != OSR_CRS_TYPE_GEOGRAPHIC_2D && c.eType != OSR_CRS_TYPE_PROJECTED) continue;
      list.push_back({c.pszName, std::string(c.pszAuthName) + ":" + c.pszCode});
    }
    OSRDestroyCRSInfoList(infos);
    return list;
  }();
  return systems;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The words of text, lower case.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(Lower(text));
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// "UTM 32N", "UTM zone 32 north", "utm32s": the WGS 84 zone's code; "" for anything else.
std::string UtmShorthand(const std::string& text) {
  std::string t;
  for (const char c : Lower(text))
    if (c != ' ') t += c;
  // Spaces are dropped first, so "UTM zone 32 north" becomes "utmzone32north". After the optional
  // "zone", at most two digits are read, giving 32, and the rest must be exactly n, north, s or
  // south. That yields EPSG:32632, and "utm32s" yields EPSG:32732. "utm61n" fails the range check,
  // and "utm320n" leaves "0n" as the hemisphere and is refused.
  if (t.compare(0, 3, "utm") != 0) return std::string();
  size_t i = 3;
  if (t.compare(i, 4, "zone") == 0) i += 4;
  int zone = 0;
  const size_t digits = i;
  while (i < t.size() && i - digits < 2 && std::isdigit(static_cast<unsigned char>(t[i])))
    zone = zone * 10 + (t[i++] - '0');
  const std::string hemisphere = t.substr(i);
  const bool north = hemisphere == "n" || hemisphere == "north",
             south = hemisphere == "s" || hemisphere == "south";
  if (i == digits || zone < 1 || zone > 60 || (!north && !south)) return std::string();
  return "EPSG:" + std::to_string((north ? 32600 : 32700) + zone);
}

// The code of what people call a system: a bare EPSG number, the UTM shorthand, or a name in the
// database (any case and spacing); "" when it is none of these.
std::string CodeOfName(const std::string& text) {
  const std::vector<std::string> words = Words(text);
  // A single all-digit word becomes an EPSG code without being looked up in the database.
  if (words.size() == 1 && words[0].find_first_not_of("0123456789") == std::string::npos)
    return "EPSG:" + words[0];
  if (std::string utm = UtmShorthand(text); !utm.empty()) return utm;
  const std::string wanted = Joined(words);
  // Both sides are lower-cased and re-joined with single spaces, so differences in case and
  // spacing do not matter. The first match in database order wins.
  for (const SystemName& s : DatabaseSystems())
    if (Joined(Words(s.name)) == wanted) return s.code;
  return std::string();
}

// The file a system's text names, when it names one that is there but is not a regular file (a named
// pipe, a device, a folder): reading it could wait for ever. "" otherwise.
std::string SpecialFileNamed(const std::string& text) {
  const std::string prefix = "ESRI::";
  // Both the whole text and the part after an "ESRI::" prefix are checked.
  for (const std::string& path :
       {text, text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : std::string()}) {
    if (!path.empty() && IsSpecialFile(path)) return path;
  }
  return std::string();
}

// The system text names, with easting (or longitude) first, as geotransforms have it.
bool ReadSystem(const std::string& text, OGRSpatialReference& srs) {
  // Empty or whitespace-only text, and text naming a pipe, device or folder, are refused before
  // GDAL reads anything.
  if (Words(text).empty() || !SpecialFileNamed(text).empty()) return false;
  // A typed text is never fetched from the network (a URL is refused); a .prj file may be named.
  const char* const local[] = {"ALLOW_NETWORK_ACCESS=NO", nullptr};
  if (srs.SetFromUserInput(text.c_str(), local) != OGRERR_NONE || srs.IsEmpty()) {
    const std::string code = CodeOfName(text);
    // Clears whatever a failed or empty first parse left behind before the fallback code is tried.
    srs.Clear();
    if (code.empty() || srs.SetFromUserInput(code.c_str(), local) != OGRERR_NONE || srs.IsEmpty())
      return false;
  }
  // Without this, authority axis order would apply; EPSG:4326, for example, puts latitude first.
  // The geotransform's x and y would then be swapped.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return true;
}

Transform Between(const OGRSpatialReference& from, const OGRSpatialReference& to) {
  return Transform(OGRCreateCoordinateTransformation(&from, &to));
}

bool TransformAll(OGRCoordinateTransformation& t, std::vector<double>& x, std::vector<double>& y) {
  // Transforms in place. An empty batch counts as success. A single point that GDAL flags as
  // failed, or that comes out non-finite, fails the whole batch.
  if (x.empty()) return true;
  std::vector<int> ok(x.size());
  if (!t.Transform(x.size(), x.data(), y.data(), nullptr, ok.data())) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (!ok[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
  return true;
}

std::string UnknownSystemMessage(const std::string& text) {
  if (const std::string file = SpecialFileNamed(text); !file.empty())
    return "the coordinate system \"" + text + "\" names " + file +
           ", which is not a regular file (a pipe, a device or a folder) and is not read";
  return "the coordinate system \"" + text + "\" is not one GDAL knows";
}

// With '.' whatever the locale ("-" for a distance that cannot be computed).
std::string TwoDecimals(double value) {
  if (!std::isfinite(value)) return "-";
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
  return std::string(text, end);
}

}  // namespace

std::string UtmZoneCode(double lon, double lat) {
  if (!(std::fabs(lon) <= 180) || !(std::fabs(lat) <= 90)) return std::string();
  // Example: lon 9.5, lat 48 gives floor(189.5 / 6) + 1 = 32, so EPSG:32632. Longitude 180 would
  // give zone 61 and is clamped to 60. NaN inputs fail the range tests above.
  const int zone = std::min(60, int(std::floor((lon + 180) / 6)) + 1);
  return "EPSG:" + std::to_string((lat >= 0 ? 32600 : 32700) + zone);
}

std::string CoordinateSystemWkt(const std::string& text, std::string& error) {
  InitGdal();
  GdalErrors errors;
  OGRSpatialReference srs;
  if (!ReadSystem(text, srs)) {
    error = UnknownSystemMessage(text);
    return std::string();
  }
  char* wkt = nullptr;
  // If the export yields no text, the result is empty; FitInSystem treats an empty result as
  // failure.
  srs.exportToWkt(&wkt);
  std::string result = wkt ? wkt : "";
  CPLFree(wkt);
  return result;
}

std::vector<SystemName> FindCoordinateSystems(const std::string& query, size_t limit) {
  std::vector<SystemName> found;
  const std::vector<std::string> words = Words(query);
  if (words.empty()) return found;
  const std::string named = CodeOfName(query);
  // An exact code match for the query is listed first. After it come systems whose lower-cased
  // "name code" contains every query word as a substring; the exact match is skipped there so it
  // is not listed twice.
  for (const SystemName& s : DatabaseSystems())
    if (s.code == named) found.push_back(s);
  for (const SystemName& s : DatabaseSystems()) {
    // The size check comes before each addition and the resize comes after, so the result never
    // exceeds limit.
    if (found.size() >= limit) break;
    const std::string text = Lower(s.name + " " + s.code);
    const bool all = std::all_of(words.begin(), words.end(),
                                 [&](const std::string& w) { return text.find(w) != std::string::npos; });
    if (all && s.code != named) found.push_back(s);
  }
  if (found.size() > limit) found.resize(limit);
  return found;
}

bool GridToLonLat(const std::string& text, double easting, double northing, double& lon, double& lat,
                  std::string& error) {
  InitGdal();
  GdalErrors errors;
  OGRSpatialReference srs;
  if (!ReadSystem(text, srs)) {
    error = UnknownSystemMessage(text);
    return false;
  }
  const Transform toLonLat = Between(srs, Wgs84LonLat());
  std::vector<double> x{easting}, y{northing};
  // A latitude beyond ±90 is treated as outside the system's area, even if GDAL reports success.
  if (!toLonLat || !TransformAll(*toLonLat, x, y) || std::fabs(y[0]) > 90) {
    error = errors.Text("the position lies outside the coordinate system's area");
    return false;
  }
  lon = x[0], lat = y[0];
  return true;
}

bool SystemToLonLat(const std::string& wkt, std::vector<double>& x, std::vector<double>& y) {
  InitGdal();
  GdalErrors errors;
  OGRSpatialReference srs;
  if (!ReadSystem(wkt, srs)) return false;
  const Transform toLonLat = Between(srs, Wgs84LonLat());
  return toLonLat && TransformAll(*toLonLat, x, y);
}

std::optional<SystemFit> FitInSystem(
    const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points,
    const std::string& text, std::string& error) {
  SystemFit fit;
  fit.wkt = CoordinateSystemWkt(text, error);
  if (fit.wkt.empty()) return std::nullopt;
  OGRSpatialReference srs;
  ReadSystem(fit.wkt, srs);
  GdalErrors errors;
  const Transform fromLonLat = Between(Wgs84LonLat(), srs);
  std::vector<double> e, n;
  // Remembers each active point's slot, so the i-th transformed value maps back to its catalogue
  // point and to its label in ResidualSummary.
  for (size_t k = 0; k < points.size(); ++k)
    if (points[k].active) {
      e.push_back(points[k].longitude), n.push_back(points[k].latitude);
      fit.residuals.points.push_back(int(k));
    }
  // Takes each point's WGS 84 longitude/latitude into the system's easting/northing, which become
  // the fit's targets.
  if (!fromLonLat || !TransformAll(*fromLonLat, e, n)) {
    error = "its points cannot be transformed into " + text + " (" + errors.Text("outside its area") + ")";
    return std::nullopt;
  }
  std::vector<FitPoint> fitted;
  for (size_t i = 0; i < e.size(); ++i) {
    const catalogue::ReferencePoint& p = points[size_t(fit.residuals.points[i])];
    fitted.push_back({catalogue::PointPositionX(p), catalogue::PointPositionY(p), e[i], n[i]});
  }
  // FitAffine fails on fewer than three points, on collinear points or on a non-finite fit; error
  // is then left unchanged.
  const std::optional<GeoTransform> gt = FitAffine(fitted);
  if (!gt) return std::nullopt;
  fit.gt = *gt;
  // Where the fit puts each point's pixel, back on latitude/longitude for its ground distance.
  std::vector<double> fe, fn;
  for (const FitPoint& p : fitted) {
    fe.push_back(fit.gt[0] + p.x * fit.gt[1] + p.y * fit.gt[2]);
    fn.push_back(fit.gt[3] + p.x * fit.gt[4] + p.y * fit.gt[5]);
  }
  // FitAffine's own check guarantees a non-zero determinant here. Example: gt1 = 2, gt5 = -2, gt2
  // = gt4 = 0 gives det -4. An offset du = 1, dv = 0 then gives dx = -2 / -4 = 0.5 px and dy = 0.
  const double det = fit.gt[1] * fit.gt[5] - fit.gt[2] * fit.gt[4];
  std::vector<double> lon = fe, lat = fn;
  // If the fitted positions cannot be taken back to longitude/latitude, each metre residual is
  // NaN. rmsMetres then becomes NaN too, and ResidualSummary prints it as "-".
  const bool onGround = SystemToLonLat(fit.wkt, lon, lat);
  FitResiduals& r = fit.residuals;
  for (size_t i = 0; i < fitted.size(); ++i) {
    // The offset in the system, taken back to pixels by the fit's inverse.
    const double du = fitted[i].u - fe[i], dv = fitted[i].v - fn[i];
    const double dx = (fit.gt[5] * du - fit.gt[2] * dv) / det, dy = (fit.gt[1] * dv - fit.gt[4] * du) / det;
    const catalogue::ReferencePoint& p = points[size_t(r.points[i])];
    r.pixels.push_back(std::hypot(dx, dy));
    r.metres.push_back(onGround ? catalogue::EllipsoidDistance(p.latitude, p.longitude, lat[i], lon[i])
                                : NAN);
    r.rmsPixels += r.pixels.back() * r.pixels.back();
    r.rmsMetres += r.metres.back() * r.metres.back();
  }
  // At least three points reached this point, so the division is never by zero.
  r.rmsPixels = std::sqrt(r.rmsPixels / double(fitted.size()));
  r.rmsMetres = std::sqrt(r.rmsMetres / double(fitted.size()));
  return fit;
}

std::string ResidualSummary(const FitResiduals& residuals) {
  if (residuals.pixels.empty()) return std::string();
  size_t worst = 0;
  // The worst point is chosen by pixel residual. It is reported as its slot index plus one.
  for (size_t i = 0; i < residuals.pixels.size(); ++i)
    if (residuals.pixels[i] > residuals.pixels[worst]) worst = i;
  return "RMS " + TwoDecimals(residuals.rmsPixels) + " px (" + TwoDecimals(residuals.rmsMetres) +
         " m), largest " + TwoDecimals(residuals.pixels[worst]) + " px (" +
         TwoDecimals(residuals.metres[worst]) + " m) at point " + std::to_string(residuals.points[worst] + 1);
}

}  // namespace karovel::georef
