#pragma once
// "Import Georeferenced Image(s)": a picture that knows where it lies (GeoTIFF, a world file with or
// without .prj, GCPs, any coordinate system GDAL transforms) becomes a calibrated map. A north-up
// picture on WGS 84 latitude/longitude that our loader reads is used as it is; any other is warped to
// EPSG:4326 north-up into a GeoTIFF beside it first.
#include <optional>
#include <string>
#include <vector>

#include "base/message_sink.h"
#include "base/progress.h"
#include "catalogue/map_catalogue.h"
#include "georef/gcp_fit.h"
#include "georef/warp_map.h"
#include "image/image_loader.h"

namespace karovel::georef {

// The open dialog's filter: the rasters GDAL reads, then all files.
std::string GeoreferencedFileFilter();

std::string NoGeoreferencingMessage(const std::string& path);

// True when GDAL reads the file with a geotransform or GCPs and a coordinate system (its own, or a .prj
// beside its world file): the picture for this import rather than a plain one. False for any file GDAL
// cannot open.
bool IsGeoreferenced(const std::string& path);
// A file placed in a coordinate system GDAL cannot relate to latitude/longitude (systemName as GDAL
// names it).
std::string UnsupportedSystemMessage(const std::string& path, const std::string& systemName);

// One georeferenced import of a picture: its settings and what the caller hands in.
struct ImportRequest {
  WarpSettings settings{};
  // Asked when a warped picture to be written exists already; empty: nothing is replaced.
  ChooseTargetFn chooseTarget{};
  // Shows the warp; null: none.
  Progress* progress = nullptr;
  // Takes the fit of a picture placed by GCPs (nothing for another picture); null: not wanted.
  std::optional<GcpFit>* gcpFit = nullptr;
};

// Adds the picture at path as one calibrated map, named after its file as Import Image(s) names maps,
// with its four corner pixels as active reference points, through AddMap (so it becomes the working
// bitmap). Returns true when a map was added; otherwise nothing is added or written and the cause went
// to messages (caption "Error"), except when request.chooseTarget declined to replace an existing warped
// picture. A picture of other than 8-bit samples is scaled to 8 bits, each band linearly from its
// lowest to its highest value (no-data left out), with a "Warning" that says so. A picture placed by
// GCPs is warped by the transform settings.transform names (FitGcps), and a fit of more than
// GcpFitRmsPixels RMS gives a "Warning".
bool ImportGeoreferencedImage(catalogue::MapCatalogue& catalogue, image::ImageHost& host,
                              MessageSink& messages, const std::string& path,
                              const ImportRequest& request = ImportRequest());

// The checks ImportGeoreferencedImage makes on the file before it writes anything (the window makes them
// before its job, to ask for the target first): nothing after the message the import would show; ""
// when the picture is used as it is; otherwise the north-up picture the import writes unless
// settings.target names another.
std::optional<std::string> PlanGeoreferencedImport(const std::string& path, MessageSink& messages,
                                                   const WarpSettings& settings = WarpSettings());

// Every picture the import of path would write (one, or one on each side of longitude 180; none when
// the picture is used as it is); nothing after the message the import would show.
std::optional<std::vector<std::string>> GeoreferencedImportTargets(
    const std::string& path, MessageSink& messages, const WarpSettings& settings = WarpSettings());

// The files GDAL reads for the picture at path (the picture, its world file, .prj, side-car files); just
// path when GDAL cannot open it.
std::vector<std::string> GeoreferencedSourceFiles(const std::string& path);

// The band count of a picture with more bands than its colour needs (red, green, blue and an alpha
// band), of which the import takes bands 1, 2, 3 unless settings.bands names others; 0 for any other
// picture and for a file GDAL cannot open.
int MultibandCount(const std::string& path);

// The number of GCPs that place a picture which has no geotransform, its own or else its points
// file's (the import then warps it by the transform WarpSettings::transform names); 0 for any other
// picture and for a file GDAL cannot open.
int PlacingGcpCount(const std::string& path);

}  // namespace karovel::georef
