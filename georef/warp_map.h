#pragma once
// "Warp Selected Map North-Up": a map with three or more active points is resampled by an affine fit
// of its points into a north-up GeoTIFF on a latitude/longitude grid beside its picture, and the map
// takes the new picture, its calibration and its points' new pixels.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/message_sink.h"
#include "base/progress.h"
#include "catalogue/map_catalogue.h"
#include "image/image_loader.h"

namespace karovel::georef {

// Asked when the file to be written exists already: returns the path to write (the same one to replace
// it, or another), or "" to write nothing. The window asks through its save dialog; karovel-rmp
// replaces only when told to.
using ChooseTargetFn = std::function<std::string(const std::string& existingPath)>;

// What places a picture by its GCPs: GcpTransformNamed (gcp_fit.h) lists them.
enum class GcpTransform { Auto, Poly1, Poly2, Poly3, Tps };

// How warped pictures are made and where they go.
struct WarpSettings {
  // The source bands taken as red, green and blue (1-based); nothing: bands 1, 2, 3 of a picture that
  // has three or more, the one band of a grey picture, the colours of a palette.
  std::optional<std::array<int, 3>> bands;
  // The folder the warped pictures are written to; "": beside their source picture.
  std::string outDir;
  // The map's own coordinate system, in which its points are fitted (anything GDAL's SetFromUserInput
  // takes: "EPSG:32632", a PROJ string, WKT, a .prj file); "": latitude/longitude.
  std::string crs;
  // The file to write, chosen beforehand (the window asks before its job starts); "": NorthUpPath, and
  // chooseTarget asked when that exists.
  std::string target;
  // The transform of a picture placed by GCPs.
  GcpTransform transform = GcpTransform::Auto;
  // A map across longitude 180 becomes two maps, NAME-west in its place and NAME-east after the last,
  // each with its four corners as points and its own picture, the target's name with "-west" or "-east"
  // before its extension; otherwise such a map is refused.
  bool splitAt180 = false;
  // The files those two pictures are written to (west, east), chosen beforehand; "": as above.
  std::array<std::string, 2> halfTargets;
  // The georeferenced import's pictures compressed (Deflate, lossless), or raw: larger, but quicker to
  // write and to read for a build that follows.
  bool compressed = true;
};

struct FitResiduals;

// NAME-north-up.tif beside the picture (or in outDir when given), NAME being the picture's file name
// without its extension.
std::string NorthUpPath(const std::string& picturePath, const std::string& outDir = std::string());

// Largest warped picture: its bytes must stay below 2^31.
constexpr uint64_t MaxNorthUpBytes = uint64_t(1) << 31;

std::string TooFewWarpPointsMessage(const std::string& mapName);
std::string PointsInALineMessage(const std::string& mapName);

// One warp of a map: its settings and what the caller hands in.
struct WarpRequest {
  WarpSettings settings{};
  // Asked when the picture to be written exists already; empty: nothing is replaced.
  ChooseTargetFn chooseTarget{};
  // Shows the resampling; null: none.
  Progress* progress = nullptr;
  // The host's working bitmap already holds this map's picture (the window's selected map), so it is
  // not decoded again.
  bool pictureLoaded = false;
  // With settings.crs, takes the points' distances from the fit in that system; null: not wanted.
  FitResiduals* residuals = nullptr;
};

// Warps map index (0-based). The map's picture is decoded through host (it stays the working bitmap).
// Returns true when the map now shows the warped picture. Otherwise the map is as it was, nothing is
// written, and the cause went to messages (caption "Error"), except when request.chooseTarget declined.
// Of the settings outDir and crs count (the decoded picture is RGB): with crs the points'
// latitude/longitude are transformed into it, fitted there, and the picture warped from it.
bool WarpMapNorthUp(catalogue::MapCatalogue& catalogue, int index, image::ImageHost& host,
                    MessageSink& messages, const WarpRequest& request = WarpRequest());

// The checks WarpMapNorthUp makes before it writes (points, fit, the warped picture's size): false after
// the same message it would show.
bool CanWarpMap(const catalogue::MapCatalogue& catalogue, int index, MessageSink& messages,
                const WarpSettings& settings = WarpSettings());
// The pictures WarpMapNorthUp would write: 1, or 2 for a map across longitude 180 with splitAt180; 0
// after the message CanWarpMap shows.
int WarpedPictureCount(const catalogue::MapCatalogue& catalogue, int index, MessageSink& messages,
                       const WarpSettings& settings = WarpSettings());

// The size GDAL reads in a picture's header, without decoding it; nothing when GDAL cannot open it.
std::optional<std::pair<int32_t, int32_t>> PictureSize(const std::string& path);

}  // namespace karovel::georef
