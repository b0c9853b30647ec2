#pragma once
// Import of OziExplorer .map files (WGS 84 latitude/longitude): the image becomes a new map whose
// reference points are the file's corner points, calibrated with the least-squares fit.
#include <array>
#include <string>
#include <vector>

#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "image/image_loader.h"

namespace karovel::mapfiles {

using PointSet = std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>;

// A file on another datum than WGS 84, drawn in another projection than latitude/longitude (UTM,
// Transverse Mercator, ...), calibrated by its Point lines alone (no MMPLL corner lines), or by three or
// more latitude/longitude Point lines that the per-axis fit of its corners misses by more than
// MaxCornerFitMissPixels (RMS; a turned scan): its corner coordinates fitted per axis would misplace the
// map or there are none, so it is not imported here but left to the caller (the georeferenced import,
// or a refusal).
constexpr double MaxCornerFitMissPixels = 1.0;

struct OziOutcome {
  bool needsGeoreferencedImport = false;
  // Why, as the end of a sentence about the file: "is drawn in UTM Grid, not in latitude/longitude".
  std::string cause;
};

// Reads the file and adds at most one map, then calibrates it. The file's own failures are shown
// through messages (caption "Error") and add nothing; a file that cannot be read throws PlatformError.
// The image of line 3 is looked for by its file name in the folder of the .map file first, then as
// written, then by its name in any letter case in that folder; the map keeps its absolute path. A file that
// needs the georeferenced import adds nothing and shows nothing.
OziOutcome ImportOziMap(catalogue::MapCatalogue& catalogue, image::ImageHost& host, MessageSink& messages,
                        const std::string& fileName);

// True for the cause of a file whose corners' per-axis fit misses its Point lines: the one cause where
// the file's own corner lines would place the map elsewhere than its points do.
bool CornersMissPointLines(const std::string& cause);

// The refusal of such a file: its name, why the plain import cannot place it (an OziOutcome's cause),
// and remedy (where to import it instead).
std::string NeedsGeoreferencedImportMessage(const std::string& fileName, const std::string& cause,
                                            const std::string& remedy);

// The face of a .map file: its MMPXY corners (pixel positions, in the order given), whatever its datum
// or projection. Empty when the file is no .map file, has fewer than three, or every corner lies on the
// width x height picture's frame (within a pixel) or outside it (the face then crops nothing). A file
// that cannot be read throws PlatformError.
std::vector<catalogue::PixelPoint> OziFace(const std::string& fileName, int32_t width, int32_t height);

// MMPXY,n,x,y: sets pixelX and pixelY of point n (1-based). Returns false, touching nothing, when a
// field is not an integer or n is outside 1 to MaxReferencePoints.
bool ParseMmpxyLine(const std::string& line, PointSet& points);

// MMPLL,n, lon, lat: sets longitude, latitude and active of point n. Fields are separated by a comma
// followed by a space; each coordinate's decimal separator is taken from its own text ("," before ".",
// else userSeparator). A coordinate that is not a number shows "Canot convert <text> to float".
bool ParseMmpllLine(const std::string& line, PointSet& points, char userSeparator, MessageSink& messages);

// The map's name from an image path: the file name part ("/" and "\" both separate folders) cut at the
// first occurrence of its extension.
std::string MapNameFromImagePath(const std::string& imagePath);

}  // namespace karovel::mapfiles
