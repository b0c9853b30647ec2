/*
 * Reads and writes the ".points" file kept beside a picture and the ".face" file kept beside that.
 * The points file has an optional "#CRS: " line of WKT, a header, and comma-separated rows of map
 * position, source pixel, enable flag and residuals; the face file holds one "Border=" line of
 * corner pairs. ParsePointsFile and ParseFaceFile only check the text. TakeGcpsFromPointsFile
 * turns enabled rows into GCPs on a VRT copy of an unplaced dataset and swaps that copy into the
 * caller's handle. FaceOfPointsFile reads the face and checks it against the raster's size.
 * Failures reach the user through the MessageSink, naming the files.
 */
#include "georef/grid_points_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/file_io.h"
#include "mapfiles/border_check.h"

namespace karovel::georef {

namespace {

const char* const kCrsPrefix = "#CRS: ";
const char* const kHeader = "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual";
const char* const kBorderKey = "Border=";

// The shortest text that reads back as the same number, whatever the locale.
std::string Number(double value) {
  // 32 characters hold any double's shortest round-trip form, which std::to_chars writes without a
  // locale.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Spaces and tabs are trimmed at both ends (and a trailing CR at the end), and a leading '+',
// which from_chars refuses, is skipped. Anything left after the number gives nothing, so "1.5x",
// "" and "  " all fail.
std::optional<double> ParseNumber(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t\r");
  if (first == std::string::npos) return std::nullopt;
  double value = 0;
  const char* begin = text.data() + first;
  if (*begin == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, text.data() + last + 1, value);
  if (error != std::errc() || end != text.data() + last + 1) return std::nullopt;
  return value;
}

// Empty fields in the middle are kept ("1,,2" gives three) and then fail ParseNumber; a trailing
// comma adds no empty last field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

}  // namespace

// "map.tif" gives "map.tif.points".
std::string PointsFilePath(const std::string& picture) { return picture + ".points"; }

// The #CRS line is written only for a non-empty system, so a file without one reads back with
// empty wkt. Every row gets all eight columns, with enable written as 1 or 0.
std::string PointsFileText(const PointsFile& file) {
  std::string text;
  if (!file.wkt.empty()) text += kCrsPrefix + file.wkt + "\n";
  text += std::string(kHeader) + "\n";
  for (const PointsFileRow& r : file.rows)
    text += Number(r.mapX) + "," + Number(r.mapY) + "," + Number(r.sourceX) + "," + Number(r.sourceY) + "," +
            (r.enabled ? "1" : "0") + "," + Number(r.dX) + "," + Number(r.dY) + "," + Number(r.residual) +
            "\n";
  return text;
}

std::optional<PointsFile> ParsePointsFile(const std::string& text, std::string& error) {
  PointsFile file;
  std::stringstream in(text);
  int number = 0;
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested before the '#' comment skip below, which would otherwise drop it; a later #CRS line
    // replaces an earlier one.
    if (line.rfind(kCrsPrefix, 0) == 0) {
      file.wkt = line.substr(std::string(kCrsPrefix).size());
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    // Until a line starting "mapX" is seen, other lines are read as rows. Once the header is
    // found, a second "mapX" line is read as a row and fails.
    if (!header) {
      header = line.rfind("mapX", 0) == 0;
      if (header) continue;
    }
    // Older files have five columns, without the residuals.
    const std::vector<std::string> fields = Fields(line);
    std::vector<double> values;
    for (const std::string& f : fields)
      if (const std::optional<double> v = ParseNumber(f)) values.push_back(*v);
    // Every field must be a number and there must be at least five: "1,2,3,4" fails. Rows of five
    // to seven fields keep the row's default residuals, and any non-zero enable value counts as
    // enabled.
    if (fields.size() < 5 || values.size() != fields.size()) {
      error = "line " + std::to_string(number) + " is not a point (mapX,mapY,sourceX,sourceY,enable,...)";
      return std::nullopt;
    }
    PointsFileRow r{values[0], values[1], values[2], values[3], values[4] != 0};
    if (values.size() >= 8) r.dX = values[5], r.dY = values[6], r.residual = values[7];
    file.rows.push_back(r);
  }
  // Rows without a header anywhere are refused, even when every row parsed.
  if (!header) {
    error = "it has no mapX,mapY,sourceX,sourceY header";
    return std::nullopt;
  }
  return file;
}

// Counts the enabled rows; a points file that cannot be opened or parsed gives 0.
int EnabledPointsOfFile(const std::string& picture) {
  std::ifstream in(PointsFilePath(picture), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  const std::optional<PointsFile> file = in ? ParsePointsFile(text, error) : std::nullopt;
  return file ? int(std::count_if(file->rows.begin(), file->rows.end(),
                                  [](const PointsFileRow& r) { return r.enabled; }))
              : 0;
}

// Returns true and leaves the dataset alone when it already has a non-identity geotransform,
// already has GCPs, or has no points file beside it. Returns false only after showing an error.
bool TakeGcpsFromPointsFile(Dataset& dataset, const std::string& picture, MessageSink& messages) {
  double gt[6];
  const double identity[6] = {0, 1, 0, 0, 0, 1};
  // The identity geotransform is the bare pixel grid, so a dataset reporting it counts as
  // unplaced.
  const bool placed = GDALGetGeoTransform(dataset.get(), gt) == CE_None && !std::equal(gt, gt + 6, identity);
  const std::string path = PointsFilePath(picture);
  if (placed || GDALGetGCPCount(dataset.get()) > 0 || !FileExists(path)) return true;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  std::optional<PointsFile> file = ParsePointsFile(text, error);
  if (!in.eof() && !in) error = "it cannot be read";
  // A file that parsed but could not be read to its end is dropped, so the read error is what is
  // shown.
  if (file && !error.empty()) file.reset();
  std::vector<GDAL_GCP> gcps;
  for (const PointsFileRow& r : file ? file->rows : std::vector<PointsFileRow>{})
    if (r.enabled) {
      GDAL_GCP g{};
      g.pszId = const_cast<char*>(""), g.pszInfo = const_cast<char*>("");
      g.dfGCPPixel = r.sourceX, g.dfGCPLine = -r.sourceY, g.dfGCPX = r.mapX, g.dfGCPY = r.mapY;
      gcps.push_back(g);
    }
  // A file whose rows are all disabled places nothing.
  if (file && gcps.empty()) error = "it has no enabled point";
  if (!error.empty()) {
    messages.Show(FileNamePart(path) + " cannot place " + FileNamePart(picture) + ": " + error, "Error");
    return false;
  }
  OGRSpatialReference srs;
  // An empty or missing #CRS line is not an error; the GCPs are then set with no system below.
  if (!file->wkt.empty() && srs.importFromWkt(file->wkt.c_str()) != OGRERR_NONE) {
    messages.Show(FileNamePart(path) + " cannot place " + FileNamePart(picture) +
                      ": GDAL does not read the system on its #CRS line",
                  "Error");
    return false;
  }
  // Longitude first, so mapX is taken as longitude (or easting) and mapY as latitude (or
  // northing).
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  GdalErrors errors;
  // An in-memory VRT copy (empty name) takes the GCPs, so the picture file itself is never
  // written.
  Dataset copy(
      GDALCreateCopy(GDALGetDriverByName("VRT"), "", dataset.get(), FALSE, nullptr, nullptr, nullptr));
  if (!copy || GDALSetGCPs2(copy.get(), int(gcps.size()), gcps.data(),
                            file->wkt.empty() ? nullptr : OGRSpatialReference::ToHandle(&srs)) != CE_None) {
    messages.Show(FileNamePart(picture) + " cannot take the points of " + FileNamePart(path) + ": " +
                      errors.Text("GDAL refused them"),
                  "Error");
    return false;
  }
  // The copy reads through the picture's dataset; reopened from its own description it opens the
  // picture itself, so it outlives the dataset it replaces.
  char** xml = GDALGetMetadata(copy.get(), "xml:VRT");
  // The metadata's first string is the VRT's XML, which GDALOpen takes as a dataset description.
  Dataset reopened(xml && xml[0] ? GDALOpen(xml[0], GA_ReadOnly) : nullptr);
  if (!reopened) {
    messages.Show(FileNamePart(picture) + " cannot take the points of " + FileNamePart(path) + ": " +
                      errors.Text("GDAL cannot read it through them"),
                  "Error");
    return false;
  }
  copy.reset();  // before the dataset it reads through
  // The move closes the dataset it replaces through DatasetCloser.
  dataset = std::move(reopened);
  return true;
}

// "map.tif.points" gives "map.tif.face"; a name not ending in ".points", or exactly ".points",
// gets ".face" appended whole.
std::string FaceFilePath(const std::string& pointsFile) {
  const std::string points = ".points";
  const bool named = pointsFile.size() > points.size() &&
                     pointsFile.compare(pointsFile.size() - points.size(), points.size(), points) == 0;
  return (named ? pointsFile.substr(0, pointsFile.size() - points.size()) : pointsFile) + ".face";
}

// One comment line, then a single Border= line of space-separated pairs, e.g. "Border=0,0 100,0
// 100,80".
std::string FaceFileText(const std::vector<catalogue::PixelPoint>& face, const std::string& picture) {
  std::string text = "# The map face of " + FileNamePart(picture) +
                     ": its neatline's corners in the picture's pixels (0,0 its top-left corner)\n" +
                     kBorderKey;
  for (size_t k = 0; k < face.size(); ++k)
    text += (k ? " " : "") + Number(face[k].x) + "," + Number(face[k].y);
  return text + "\n";
}

// Blank lines and lines starting with '#' are skipped; exactly one other line must remain. It must
// start with Border= and hold at least three finite x,y pairs. A line without Border= gives no
// pairs and fails as fewer than three corners, and a second such line fails even when valid.
std::optional<std::vector<catalogue::PixelPoint>> ParseFaceFile(const std::string& text, std::string& error) {
  std::optional<std::vector<catalogue::PixelPoint>> face;
  std::stringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    std::vector<catalogue::PixelPoint> corners;
    std::stringstream pairs(line.rfind(kBorderKey, 0) == 0 ? line.substr(std::string(kBorderKey).size())
                                                           : "");
    bool damaged = false;
    for (std::string pair; !damaged && pairs >> pair;) {
      // A pair with no comma gives no y, so it counts as damaged.
      const size_t comma = pair.find(',');
      const std::optional<double> x = ParseNumber(pair.substr(0, comma));
      const std::optional<double> y =
          comma == std::string::npos ? std::nullopt : ParseNumber(pair.substr(comma + 1));
      damaged = !x || !y || !std::isfinite(*x) || !std::isfinite(*y);
      if (!damaged) corners.push_back({*x, *y});
    }
    if (face || damaged || corners.size() < 3) {
      error = "line " + std::to_string(number) + " is not its one line Border=x,y x,y x,y ...";
      return std::nullopt;
    }
    face = corners;
  }
  if (!face) error = "it has no Border= line";
  return face;
}

bool FaceOfPointsFile(const std::string& picture, GDALDatasetH dataset,
                      std::vector<catalogue::PixelPoint>& face, MessageSink& messages) {
  // Cleared first, so on false or with no face file the caller gets an empty face.
  face.clear();
  const std::string path = FaceFilePath(PointsFilePath(picture));
  if (!FileExists(path)) return true;
  // Only a regular file: opening a named pipe would wait for a writer.
  std::ifstream in;
  if (!IsSpecialFile(path)) in.open(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A special file is never opened, so it falls into the "cannot be read" case here.
  std::string error = !in.is_open() || (!in.eof() && !in) ? "it cannot be read" : "";
  std::optional<std::vector<catalogue::PixelPoint>> read;
  if (error.empty()) read = ParseFaceFile(text, error);
  // BorderProblem's text replaces the error, so an empty result means the face fits the raster.
  if (read) error = mapfiles::BorderProblem(*read, GDALGetRasterXSize(dataset), GDALGetRasterYSize(dataset));
  if (!error.empty()) {
    messages.Show(FileNamePart(path) + " cannot be the map face of " + FileNamePart(picture) + ": " +
                      (read ? "its border " : "") + error,
                  "Error");
    return false;
  }
  face = *read;
  return true;
}

}  // namespace karovel::georef
