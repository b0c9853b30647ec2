// karovel-rmp grid: the crossings of a scanned sheet's printed grid as the picture's points file.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "base/file_io.h"
#include "tools/commands.h"
#include "tools/options.h"
#ifdef KAROVEL_HAS_GDAL
#include <ogr_spatialref.h>

#include <opencv2/imgcodecs.hpp>

#include "georef/coordinate_system.h"
#include "georef/gdal_support.h"
#include "sheetgrid/grid_finder.h"
#include "sheetgrid/grid_points.h"
#include "sheetgrid/neatline.h"
#endif

namespace karovel::tools {

namespace {

const char* const kGridUsage =
    "usage: karovel-rmp grid --crs SYSTEM --interval D --point PX,PY,E,N --point PX,PY,E,N\n"
    "       [--point ...] [--face] [-o OUT.points] IMAGE\n"
    "\n"
    "Finds every crossing of the grid printed on a scanned map sheet (full lines, lines broken by\n"
    "labels, or small crosses) to a fraction of a pixel, from two or more crossings placed by hand, and\n"
    "writes them as the picture's points file: a \"#CRS: \" line with SYSTEM's WKT, the header\n"
    "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual and a line a crossing (sourceY is minus the pixel\n"
    "y; dX, dY and residual in pixels, from the fit printed). \"karovel-rmp georef IMAGE\" then places\n"
    "the picture by them. A crossing under a label or on a line that is not printed is left out.\n"
    "  --crs SYSTEM  the grid's coordinate system (\"EPSG:32632\", \"UTM 32N\", a name such as\n"
    "                \"WGS 84 / UTM zone 32N\", a PROJ string, WKT or a .prj file)\n"
    "  --interval D  between two printed lines, in SYSTEM's units (metres; degrees for a graticule,\n"
    "                0.0833333333 for 5')\n"
    "  --point PX,PY,E,N  a crossing: its pixel (0,0 is the picture's top-left corner, a pixel's\n"
    "                centre is at x.5,y.5) and its coordinates in SYSTEM (longitude, latitude for\n"
    "                degrees); two or more\n"
    "  --face        also find the neatline (the frame printed around the map face) and write its\n"
    "                corners, to a fraction of a pixel, as OUT.face beside the points file\n"
    "                (\"Border=x,y x,y x,y x,y\" in pixels, north-west first), which georef takes as\n"
    "                the map's border; without a neatline it says so and writes no face (an earlier\n"
    "                one is removed; status 1 when it cannot be)\n"
    "  -o OUT.points the file to write (replaced whole); IMAGE.points when left out\n"
    "Exit status: 0 crossings written, 1 no grid found or an error (nothing written), 2 wrong usage.\n";

// --face is listed with no value description, unlike the four options that take one, so it stands
// alone as a flag.
const CommandSpec kGrid{
    "grid",
    kGridUsage,
    {{"--crs", "a value"}, {"--interval", "a value"}, {"--point", "a value"}, {"--face"}, {"-o", "a value"}}};

// The whole text must be one finite number in the classic "C" locale, whatever the user's locale:
// "12.5" gives 12.5, while "12,5", "12.5m", "3 " (the trailing space keeps the stream from its
// end), "" and "inf" all give nothing.
std::optional<double> Decimal(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  // eof() is true only when the number used up the text, so trailing characters are refused rather
  // than ignored.
  if (!(in >> value) || !in.eof() || !std::isfinite(value)) return std::nullopt;
  return value;
}

#ifdef KAROVEL_HAS_GDAL
// "PX,PY,E,N" as a placed crossing.
std::optional<sheetgrid::GridPoint> PlacedPoint(const std::string& text) {
  // Each comma-separated field goes through Decimal, and the first bad field refuses the whole
  // text: "100.5,200.5,500000,5200000" gives four values, "1,,2,3" fails on its empty field.
  std::vector<double> values;
  std::stringstream in(text);
  for (std::string field; std::getline(in, field, ',');)
    if (const std::optional<double> v = Decimal(field))
      values.push_back(*v);
    else
      return std::nullopt;
  // Three or five numbers are refused as well; only four make a crossing.
  if (values.size() != 4) return std::nullopt;
  // The four values are taken in the order PX, PY, E, N as given on the command line.
  return sheetgrid::GridPoint{values[0], values[1], values[2], values[3]};
}

// Text GDAL cannot import counts as not geographic; the answer sets GridRequest::degrees, so the
// interval is read as degrees only for a latitude/longitude system.
bool IsGeographic(const std::string& wkt) {
  OGRSpatialReference srs;
  return srs.importFromWkt(wkt.c_str()) == OGRERR_NONE && srs.IsGeographic();
}

// The neatline around the crossings as the face file beside out, its corners printed; without one, no
// face file (an earlier one would cut the picture by a frame not found now). False when an earlier one
// stays.
bool WriteFace(const cv::Mat& picture, const std::vector<sheetgrid::GridPoint>& points, double interval,
               const std::string& image, const std::string& out) {
  // The face path is derived from the points file, so -o moves both files together.
  const std::string path = georef::FaceFilePath(out);
  const std::optional<sheetgrid::Neatline> neatline = sheetgrid::FindNeatline(picture, points, interval);
  if (!neatline) {
    // Removal is tried only when a face file exists; removed stays false when there was none.
    const bool had = FileExists(path), removed = had && ::unlink(path.c_str()) == 0;
    const std::string earlier = !had ? std::string()
                                : removed
                                    ? ", and the earlier " + path + " was removed"
                                    : ", and the earlier " + path + " cannot be removed (" +
                                          std::strerror(errno) + "): georef would cut the picture by it";
    std::cerr << "karovel-rmp grid: " << FileNamePart(image)
              << ": no neatline was found around the grid crossings; no face was written" << earlier << "\n";
    // True when no face was there or it is gone; false only when an earlier face survives, which
    // FindAndWrite turns into status 1.
    return !had || removed;
  }
  // Corners are indexed 0 to 3 in the order named below, north-west first.
  const std::vector<catalogue::PixelPoint> face = sheetgrid::FaceOf(*neatline);
  std::ostringstream corners;
  // Classic locale and two fixed decimals, so 1234.5678 prints as 1234.57 with a point in any
  // locale.
  corners.imbue(std::locale::classic());
  corners.setf(std::ios::fixed);
  corners.precision(2);
  const char* const names[4] = {"north-west", "north-east", "south-east", "south-west"};
  for (size_t k = 0; k < 4; ++k)
    corners << (k ? ", " : "") << names[k] << " " << face[k].x << "," << face[k].y;
  // The face file is written before the corners are printed, so the printed lines describe a file
  // already on disk.
  const std::string text = georef::FaceFileText(face, image);
  WriteFileAtomically(path, text.data(), text.size());
  corners << " (the frame fitted to " << neatline->rms << " px RMS)";
  std::cout << "neatline corners (px): " << corners.str() << "\n"
            << "face written to " << path << "\n";
  return true;
}

// Finds, fits and writes; the exit status.
int FindAndWrite(const std::string& image, const std::string& out, const std::string& wkt,
                 const sheetgrid::GridRequest& request, bool face) {
  // Both output paths are checked before the picture is read, so a points or face path that is
  // also the input is refused while nothing has been touched.
  StderrMessageSink messages;
  RunFiles files{{image}, {out}};
  if (face) files.outputs.push_back(georef::FaceFilePath(out));
  if (!OutputAllowed(files, messages)) return 1;
  // A special file is not handed to imread; it ends as an empty picture and the same "cannot be
  // read" message.
  const cv::Mat picture = georef::IsSpecialFile(image) ? cv::Mat() : cv::imread(image, cv::IMREAD_COLOR);
  if (picture.empty()) {
    std::cerr << "karovel-rmp grid: " << image << " cannot be read as a picture\n";
    return 1;
  }
  std::string error;
  const std::vector<sheetgrid::GridPoint> points = sheetgrid::FindGridCrossings(picture, request, error);
  // Without an error text from the finder, the generic message is given instead.
  if (points.empty()) {
    std::cerr << "karovel-rmp grid: " << FileNamePart(image) << ": "
              << (error.empty() ? "no printed grid crossing was found at the given points" : error)
              << "; nothing was written\n";
    return 1;
  }
  // The fit uses the crossings in the WKT's system and fills error on failure, in which case no
  // file is written.
  const std::optional<sheetgrid::GridFit> fit = sheetgrid::FitGridPoints(points, wkt, error);
  if (!fit) {
    std::cerr << "karovel-rmp grid: " << FileNamePart(image) << ": the " << points.size()
              << " crossings found cannot be fitted (" << error << "); nothing was written\n";
    return 1;
  }
  const std::string text = georef::PointsFileText(fit->file);
  // The points file is written before the neatline is looked for, so a missing or stuck face
  // leaves the points written.
  WriteFileAtomically(out, text.data(), text.size());
  std::cout << FileNamePart(image) << ": " << points.size() << " grid crossings found\n"
            << georef::GcpFitSummary(fit->fit) << "\n"
            << "written to " << out << "\n";
  // Reads as (!face || WriteFace(...)) ? 0 : 1: WriteFace runs only with --face, and only its
  // false gives 1.
  return !face || WriteFace(picture, points, request.interval, image, out) ? 0 : 1;
}
#endif

}  // namespace

// Usage is checked in full before the GDAL part, so a build without GDAL still reports wrong usage
// before saying it is not built.
int RunGrid(const Args& args) {
  ParsedArgs parsed;
  if (const auto status = ParseArgs(kGrid, args, parsed)) return *status;
  // Exactly one IMAGE and both --crs and --interval are required; anything else prints only the
  // usage.
  if (parsed.operands.size() != 1 || !parsed.Has("--crs") || !parsed.Has("--interval"))
    return UsageOnly(kGrid);
  const std::optional<double> interval = Decimal(parsed.Last("--interval"));
  // Zero, negative or unparsable intervals are refused; with more than one --interval the last
  // counts.
  if (!interval || *interval <= 0) return UsageError(kGrid, "--interval takes a number above 0");
  // At least two placed crossings are required, counted before any of them is parsed.
  if (parsed.Count("--point") < 2) return UsageError(kGrid, "give at least two --point PX,PY,E,N");
#ifdef KAROVEL_HAS_GDAL
  std::string error;
  // An empty WKT means the system text could not be resolved, and error says why.
  const std::string wkt = georef::CoordinateSystemWkt(parsed.Last("--crs"), error);
  if (wkt.empty()) return UsageError(kGrid, "--crs: " + error);
  sheetgrid::GridRequest request;
  request.interval = *interval;
  request.degrees = IsGeographic(wkt);
  // at() cannot throw here: the count check above guarantees at least two --point values.
  for (const std::string& text : parsed.values.at("--point")) {
    const std::optional<sheetgrid::GridPoint> p = PlacedPoint(text);
    if (!p) return UsageError(kGrid, "--point takes PX,PY,E,N (four numbers), not '" + text + "'");
    request.placed.push_back(*p);
  }
  const std::string image = parsed.operands[0];
  // Without -o the points go beside the picture: "sheet.tif" gives "sheet.tif.points".
  return FindAndWrite(image, parsed.Last("-o", image + ".points"), wkt, request, parsed.Has("--face"));
#else
  return NotBuilt(kGrid);
#endif
}

}  // namespace karovel::tools
