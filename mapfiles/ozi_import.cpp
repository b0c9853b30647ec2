#include "mapfiles/ozi_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "catalogue/calibration.h"
#include "mapfiles/map_file.h"

namespace karovel::mapfiles {

using catalogue::MapCatalogue;
using catalogue::MaxReferencePoints;

namespace {

// The words of the cause that CornersMissPointLines knows it by.
constexpr const char* CornerFitMissWords = " Point lines that a fit of its corner points misses by ";

// Lines of LF or CR LF text; past the end a line reads empty.
class LineReader {
 public:
  explicit LineReader(const std::vector<uint8_t>& bytes) {
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        Push(line);
        continue;
      }
      line += char(bytes[i]);
    }
    if (!line.empty()) Push(line);
  }

  bool AtEnd() const { return next_ >= lines_.size(); }
  std::string Next() { return AtEnd() ? std::string() : lines_[next_++]; }

 private:
  void Push(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    line.clear();
  }

  std::vector<std::string> lines_;
  size_t next_ = 0;
};

bool Contains(const std::string& line, const char* key) { return line.find(key) != std::string::npos; }

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The text before the first comma of s, and s after it ("" and s unchanged when there is none: the
// field is then the empty text, as a missing field must not read as a number).
std::string TakeField(std::string& s, const std::string& separator) {
  size_t at = s.find(separator);
  if (at == std::string::npos) return std::string();
  std::string field = s.substr(0, at);
  s.erase(0, at + separator.size());
  return field;
}

// An integer with optional leading spaces and sign.
std::optional<int32_t> IntegerField(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return std::nullopt;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  if (*first == '+') ++first;
  if (first == last || *first == '+' || *first == ' ') return std::nullopt;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

// A number whose decimal separator is chosen from its own text.
std::optional<double> CoordinateField(const std::string& text, char userSeparator) {
  const char separator = text.find(',') != std::string::npos   ? ','
                         : text.find('.') != std::string::npos ? '.'
                                                               : userSeparator;
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  // Only sign, digits, one separator and an exponent; from_chars would also take "inf" and the like.
  std::string plain;
  bool digitSeen = false, separatorSeen = false, exponentSeen = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digitSeen = true;
      plain += c;
    } else if (c == separator && !separatorSeen && !exponentSeen) {
      separatorSeen = true;
      plain += '.';
    } else if ((c == 'e' || c == 'E') && digitSeen && !exponentSeen) {
      exponentSeen = true;
      plain += 'e';
    } else if ((c == '+' || c == '-') && (i == 0 || t[i - 1] == 'e' || t[i - 1] == 'E')) {
      if (c == '-') plain += c;
    } else {
      return std::nullopt;
    }
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || ptr != plain.data() + plain.size()) return std::nullopt;
  return value;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');  // ASCII only, whatever the locale
  return text;
}

// The file in folder whose name matches name in any ASCII letter case; "" when there is none.
std::string MatchInFolder(const std::string& folder, const std::string& name) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string candidate = it->path().filename().string();
    if (Lowered(candidate) == Lowered(name) && IsRegularFile(it->path().string())) return it->path().string();
  }
  return std::string();
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

// The picture of a .map file: its file name beside the .map file, else the path as written, else a file
// beside the .map file whose name differs only in letter case (files written on Windows); the path
// absolute. The path as written when none is found (its load then fails with its message).
std::string FindImage(const std::string& imagePath, const std::string& mapFileName) {
  const std::string folder = FolderPart(mapFileName);
  const std::string name = FileNamePart(imagePath);
  const std::string beside = (folder.empty() ? std::string() : folder == "/" ? folder : folder + "/") + name;
  if (IsRegularFile(beside)) return Absolute(beside);
  if (IsRegularFile(imagePath)) return Absolute(imagePath);
  if (const std::string match = MatchInFolder(folder, name); !match.empty()) return Absolute(match);
  return imagePath;
}

bool ValidPointNumber(int32_t n) { return n >= 1 && n <= MaxReferencePoints; }

// The projection of a "Map Projection,NAME,..." line, or "" for any other line.
std::string ProjectionOf(const std::string& line) {
  const std::string key = "Map Projection,";
  if (line.compare(0, key.size(), key) != 0) return std::string();
  const std::string rest = line.substr(key.size());
  return Trim(rest.substr(0, rest.find(',')));
}

// Only a map drawn in latitude/longitude is placed by a per-axis fit of its corners; a file that names
// no projection is taken as one.
bool PlainFitPlaces(const std::string& projection) {
  return projection.empty() || projection == "Latitude/Longitude";
}

// The trimmed fields of a "PointNN,xy, x, y,in, deg, lat deg, lat min, N, lon deg, lon min, E, grid,
// zone, easting, northing, N" line.
std::vector<std::string> PointFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string rest = line;
  for (size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1))
    fields.push_back(Trim(rest.substr(0, comma)));
  fields.push_back(Trim(rest));
  return fields;
}

// A Point line with a pixel and either coordinate filled in: a calibration the georeferenced import can
// read.
bool CalibratedPointLine(const std::string& line) {
  if (line.compare(0, 5, "Point") != 0) return false;
  const std::vector<std::string> fields = PointFields(line);
  auto filled = [&](size_t k) { return k < fields.size() && !fields[k].empty(); };
  return filled(2) && filled(3) && ((filled(6) && filled(9)) || (filled(14) && filled(15)));
}

// A Point line's pixel and its latitude and longitude (degrees and minutes), when all are filled in.
struct LatLonPoint {
  double x = 0, y = 0, lon = 0, lat = 0;
};
std::optional<LatLonPoint> LatLonPointOf(const std::string& line) {
  if (line.compare(0, 5, "Point") != 0) return std::nullopt;
  const std::vector<std::string> f = PointFields(line);
  if (f.size() < 12) return std::nullopt;
  std::optional<double> v[6];
  const size_t at[6] = {2, 3, 6, 7, 9, 10};
  for (size_t k = 0; k < 6; ++k)
    if (!(v[k] = CoordinateField(f[at[k]], '.'))) return std::nullopt;
  const double lat = (*v[2] + *v[3] / 60) * (f[8] == "S" ? -1 : 1);
  const double lon = (*v[4] + *v[5] / 60) * (f[11] == "W" ? -1 : 1);
  return LatLonPoint{*v[0], *v[1], lon, lat};
}

// How far (RMS, pixels) the per-axis fit of the corner points misses the Point lines; 0 when the corners
// give no fit (the import then says why).
double CornerFitMiss(const PointSet& corners, const std::vector<LatLonPoint>& pointLines) {
  MapCatalogue scratch;
  scratch.mapCount = 1;
  scratch.points[0] = corners;
  RecordingMessageSink quiet;
  catalogue::Calibrate(scratch, 0, quiet);
  const catalogue::MapEntry& fit = scratch.entries[0];
  if (!fit.calibrated || pointLines.empty()) return 0;
  double sum = 0;
  for (const LatLonPoint& p : pointLines) {
    const double dx = p.x - fit.X(p.lon);
    const double dy = p.y - fit.Y(p.lat);
    sum += dx * dx + dy * dy;
  }
  return std::sqrt(sum / double(pointLines.size()));
}

std::string OneDecimal(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
  return std::string(text, end);
}

std::string ProjectionCause(const std::string& projection) {
  return "is drawn in " + projection + ", not in latitude/longitude";
}

}  // namespace

std::string MapNameFromImagePath(const std::string& imagePath) {
  std::string name = FileNamePart(imagePath);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  return name.substr(0, name.find(name.substr(dot)));
}

namespace {

// Each MMPXY line is also a corner of the map's border, in the order given.
void AddBorderCorner(const std::string& line, std::vector<catalogue::PixelPoint>& border) {
  std::string s = line.substr(std::min(line.find(','), line.size()));
  if (s.empty()) return;
  s.erase(0, 1);
  TakeField(s, ",");
  const auto x = IntegerField(TakeField(s, ","));
  const auto y = IntegerField(Trim(s));
  if (x && y) border.push_back({double(*x), double(*y)});
}

// A border whose every corner lies on the picture's frame (within a pixel) or outside it crops nothing
// and is not kept; nor is one of fewer than three corners.
std::vector<catalogue::PixelPoint> CroppingBorder(std::vector<catalogue::PixelPoint> border, int32_t width,
                                                  int32_t height) {
  for (const catalogue::PixelPoint& p : border)
    if (border.size() >= 3 && p.x > 1 && p.y > 1 && p.x < width - 1 && p.y < height - 1) return border;
  return {};
}

}  // namespace

bool ParseMmpxyLine(const std::string& line, PointSet& points) {
  std::string s = line;
  size_t comma = s.find(',');
  if (comma == std::string::npos) return false;
  s.erase(0, comma + 1);
  auto n = IntegerField(TakeField(s, ","));
  auto x = IntegerField(TakeField(s, ","));
  auto y = IntegerField(Trim(s));
  if (!n || !x || !y || !ValidPointNumber(*n)) return false;
  points[size_t(*n - 1)].pixelX = *x;
  points[size_t(*n - 1)].pixelY = *y;
  points[size_t(*n - 1)].atCorner = true;  // as GDAL reads such points
  return true;
}

bool ParseMmpllLine(const std::string& line, PointSet& points, char userSeparator, MessageSink& messages) {
  std::string s = line;
  size_t comma = s.find(',');
  if (comma == std::string::npos) return false;
  s.erase(0, comma + 1);
  size_t nEnd = s.find(',');
  auto n = IntegerField(nEnd == std::string::npos ? std::string() : s.substr(0, nEnd));
  if (!n || !ValidPointNumber(*n)) return false;

  // Only a comma followed by a space separates the coordinates: a decimal comma never is.
  size_t sep = s.find(", ");
  if (sep != std::string::npos) s.erase(0, sep + 2);
  sep = s.find(", ");
  const std::string lonText = sep == std::string::npos ? std::string() : s.substr(0, sep);
  auto lon = CoordinateField(lonText, userSeparator);
  if (!lon) {
    messages.Show("Canot convert " + lonText + " to float", "Error");
    return false;
  }
  s.erase(0, sep + 2);
  const std::string latText = Trim(s);
  auto lat = CoordinateField(latText, userSeparator);
  if (!lat) {
    messages.Show("Canot convert " + latText + " to float", "Error");
    return false;
  }
  auto& p = points[size_t(*n - 1)];
  p.longitude = *lon;
  p.latitude = *lat;
  p.active = true;
  return true;
}

std::vector<catalogue::PixelPoint> OziFace(const std::string& fileName, int32_t width, int32_t height) {
  LineReader in(ReadWholeFile(fileName));
  if (!Contains(in.Next(), "OziExplorer Map Data File")) return {};
  std::vector<catalogue::PixelPoint> border;
  while (!in.AtEnd()) {
    const std::string line = in.Next();
    if (line.compare(0, 5, "MMPXY") == 0) AddBorderCorner(line, border);
  }
  return CroppingBorder(std::move(border), width, height);
}

bool CornersMissPointLines(const std::string& cause) {
  return cause.find(CornerFitMissWords) != std::string::npos;
}

std::string NeedsGeoreferencedImportMessage(const std::string& fileName, const std::string& cause,
                                            const std::string& remedy) {
  return "Map File " + fileName + " " + cause + ": its corner points cannot place it; " + remedy;
}

OziOutcome ImportOziMap(MapCatalogue& catalogue, image::ImageHost& host, MessageSink& messages,
                        const std::string& fileName) {
  OziOutcome outcome;
  LineReader in(ReadWholeFile(fileName));
  if (!Contains(in.Next(), "OziExplorer Map Data File")) {
    messages.Show("Not OZIExplorer file: " + fileName, "Error");
    return outcome;
  }
  in.Next();
  const std::string imagePath = in.Next();
  const std::string name = MapNameFromImagePath(imagePath);
  if (name.empty()) {
    messages.Show(CorruptedMessage(fileName), "Error");
    return outcome;
  }
  in.Next();
  const std::string datumLine = in.Next();
  if (const std::string datum = datumLine.substr(0, datumLine.find(',')); datum != "WGS 84") {
    outcome.needsGeoreferencedImport = true;
    outcome.cause = "is on the " + datum + " datum, not on WGS 84";
    return outcome;
  }

  // The points are gathered here and go into the free slot just before the map is added.
  PointSet points{};
  std::string projection;
  bool pointLines = false;
  std::vector<LatLonPoint> latLonPoints;
  // A search that runs off the end means the file lost its corner lines.
  auto seek = [&](std::string& line, const char* key) {
    while (!Contains(line, key)) {
      if (projection.empty()) projection = ProjectionOf(line);
      pointLines = pointLines || CalibratedPointLine(line);
      if (const std::optional<LatLonPoint> p = LatLonPointOf(line)) latLonPoints.push_back(*p);
      if (in.AtEnd()) return false;
      line = in.Next();
    }
    return true;
  };
  // Without corner lines the Point lines, which the georeferenced import reads, are all there is.
  auto withoutCorners = [&] {
    if (pointLines) {
      outcome.needsGeoreferencedImport = true;
      outcome.cause = "is calibrated by its Point lines alone (it has no MMPLL corner lines)";
    } else {
      messages.Show(CorruptedMessage(fileName), "Error");
    }
    return outcome;
  };
  std::string line = in.Next();
  const bool pointsFound = seek(line, "MMPXY");
  if (!PlainFitPlaces(projection)) {
    outcome.needsGeoreferencedImport = true;
    outcome.cause = ProjectionCause(projection);
    return outcome;
  }
  if (!pointsFound) return withoutCorners();
  std::vector<catalogue::PixelPoint> border;
  for (int k = 0; Contains(line, "MMPXY"); ++k) {
    if (k < 4) ParseMmpxyLine(line, points);
    AddBorderCorner(line, border);
    line = in.Next();
  }
  if (!seek(line, "MMPLL")) return withoutCorners();
  for (int k = 0; k < 4 && Contains(line, "MMPLL"); ++k) {
    ParseMmpllLine(line, points, catalogue.decimalSeparator, messages);
    line = in.Next();
  }
  // Point lines enough for an affine fit that the corners' per-axis fit misses (a turned scan, say)
  // place the map where its corners cannot.
  if (latLonPoints.size() >= 3) {
    if (const double miss = CornerFitMiss(points, latLonPoints); miss > MaxCornerFitMissPixels) {
      outcome.needsGeoreferencedImport = true;
      outcome.cause = "is calibrated by " + std::to_string(latLonPoints.size()) + CornerFitMissWords +
                      OneDecimal(miss) + " px (RMS)";
      return outcome;
    }
  }

  if (catalogue.mapCount >= catalogue::MaxMaps) {
    messages.Show(catalogue::CatalogueFullMessage, "Error");
    return outcome;
  }
  const int slot = catalogue.mapCount;
  if (catalogue::AddMap(catalogue, host, messages, FindImage(imagePath, fileName), name, fileName,
                        {catalogue::MapEntry{}, points})) {
    catalogue::MapEntry& entry = catalogue.entries[size_t(slot)];
    entry.border = CroppingBorder(std::move(border), entry.imageWidth, entry.imageHeight);
    catalogue::Calibrate(catalogue, slot, messages);
  }
  return outcome;
}

}  // namespace karovel::mapfiles
