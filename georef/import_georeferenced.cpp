#include "georef/import_georeferenced.h"

#include <cpl_string.h>
#include <gdal_utils.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "base/file_io.h"
#include "catalogue/calibration.h"
#include "georef/gcp_fit.h"
#include "georef/gcp_layout.h"
#include "georef/gdal_support.h"
#include "georef/grid_points_file.h"
#include "georef/map_limits.h"
#include "georef/north_up_warp.h"
#include "georef/valid_border.h"
#include "mapfiles/load_map_files.h"
#include "mapfiles/ozi_import.h"

namespace karovel::georef {

namespace {

using catalogue::MapCatalogue;

// What GDAL told us of the file's place.
struct Placement {
  bool hasGeoTransform = false;
  double gt[6] = {0, 1, 0, 0, 0, 1};
  std::string srsWkt;  // empty: none known
};

std::string ExportWkt(const OGRSpatialReference& srs) {
  char* wkt = nullptr;
  srs.exportToWkt(&wkt);
  std::string text = wkt ? wkt : "";
  CPLFree(wkt);
  return text;
}

// The coordinate system in a .prj beside the picture (the world file's companion), or "".
std::string SrsFromPrj(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
  for (const char* extension : {".prj", ".PRJ"}) {
    // Only a regular file: opening a named pipe would wait for a writer.
    struct stat info {};
    if (::stat((stem + extension).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    std::ifstream in(stem + extension, std::ios::binary);
    if (!in) continue;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OGRSpatialReference srs;
    if (srs.importFromWkt(text.c_str()) != OGRERR_NONE) {
      char** lines = CSLTokenizeString2(text.c_str(), "\r\n", 0);
      const OGRErr read = srs.importFromESRI(lines);
      CSLDestroy(lines);
      if (read != OGRERR_NONE) continue;
    }
    return ExportWkt(srs);
  }
  return std::string();
}

// Longitudes may run from -180 to 180 or from 0 to 360.
bool IsDegrees(double lon, double lat) { return lon >= -180 && lon <= 360 && std::fabs(lat) <= 90; }

// Numbers that can only be longitudes and latitudes: the four corners, or every GCP.
bool LooksLikeDegrees(GDALDatasetH dataset, const Placement& placement) {
  if (placement.hasGeoTransform) {
    const double w = GDALGetRasterXSize(dataset), h = GDALGetRasterYSize(dataset);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
      const double* gt = placement.gt;
      if (!IsDegrees(gt[0] + x * gt[1] + y * gt[2], gt[3] + x * gt[4] + y * gt[5])) return false;
    }
    return true;
  }
  const GDAL_GCP* gcps = GDALGetGCPs(dataset);
  for (int i = 0; i < GDALGetGCPCount(dataset); ++i)
    if (!IsDegrees(gcps[i].dfGCPX, gcps[i].dfGCPY)) return false;
  return true;
}

bool IsWgs84LonLat(const std::string& wkt) {
  OGRSpatialReference srs;
  if (srs.importFromWkt(wkt.c_str()) != OGRERR_NONE || !srs.IsGeographic()) return false;
  const OGRSpatialReference wgs84 = Wgs84LonLat();
  const char* const criteria[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS",
                                  "IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
  return srs.IsSame(&wgs84, criteria);
}

// True when one of our own decoders claims the file, so that the picture can be used as it is.
bool OurLoaderReads(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> head(4096);
  in.read(head.data(), std::streamsize(head.size()));
  const auto got = size_t(std::max<std::streamsize>(0, in.gcount()));
  return image::ChooseFamily(path, reinterpret_cast<const uint8_t*>(head.data()), got) != nullptr;
}

std::string NameFromFile(const std::string& path) {
  // Import Image(s)'s rule: the file name less its last 4 characters (a UTF-8 letter counts once).
  std::string name = FileNamePart(path);
  for (int cut = 0; cut < 4 && !name.empty(); ++cut) {
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    if (!name.empty()) name.pop_back();
  }
  return name;
}

// Adds the map with its calibration and the four corner points.
bool AddCalibratedMap(MapCatalogue& catalogue, image::ImageHost& host, MessageSink& messages,
                      const std::string& picture, const std::string& name, const NorthUpGrid& grid) {
  return catalogue::AddMap(catalogue, host, messages, picture, name, std::string(), CornerRecord(grid));
}

// The name of a local (engineering) coordinate system, which no transformation relates to latitude and
// longitude: GDAL reads an OziExplorer projection it does not know (the British National Grid of GDAL
// 3.6, say) as one. "" for any other.
std::string LocalSystemName(const std::string& wkt) {
  OGRSpatialReference srs;
  if (wkt.empty() || srs.importFromWkt(wkt.c_str()) != OGRERR_NONE || !srs.IsLocal()) return std::string();
  const char* name = srs.GetName();
  return name && *name ? name : "a local grid";
}

// Where the picture lies and in which system; false after a message naming the file.
bool ReadPlacement(GDALDatasetH dataset, const std::string& path, Placement& placement,
                   MessageSink& messages) {
  placement.hasGeoTransform = GDALGetGeoTransform(dataset, placement.gt) == CE_None;
  const double identity[6] = {0, 1, 0, 0, 0, 1};
  if (std::equal(placement.gt, placement.gt + 6, identity)) placement.hasGeoTransform = false;
  if (!placement.hasGeoTransform && GDALGetGCPCount(dataset) == 0) {
    messages.Show(NoGeoreferencingMessage(path), "Error");
    return false;
  }
  OGRSpatialReferenceH srs =
      placement.hasGeoTransform ? GDALGetSpatialRef(dataset) : GDALGetGCPSpatialRef(dataset);
  if (srs && !OGRSpatialReference::FromHandle(srs)->IsEmpty())
    placement.srsWkt = ExportWkt(*OGRSpatialReference::FromHandle(srs));
  if (placement.srsWkt.empty()) placement.srsWkt = SrsFromPrj(path);
  if (const std::string local = LocalSystemName(placement.srsWkt); !local.empty()) {
    messages.Show(UnsupportedSystemMessage(path, local), "Error");
    return false;
  }
  if (placement.srsWkt.empty()) {
    if (!LooksLikeDegrees(dataset, placement)) {
      messages.Show(FileNamePart(path) +
                        ": its georeferencing names no coordinate system (no .prj beside its " +
                        "world file) and its numbers are not degrees of longitude and latitude",
                    "Error");
      return false;
    }
    placement.srsWkt = ExportWkt(Wgs84LonLat());
  }
  return true;
}

// A band's lowest and highest value (no-data left out), never the same.
void BandRange(GDALRasterBandH band, double& low, double& high) {
  double range[2] = {0, 255};
  if (GDALComputeRasterMinMax(band, FALSE, range) != CE_None || !std::isfinite(range[0]) ||
      !std::isfinite(range[1]))
    range[0] = 0, range[1] = 255;
  low = range[0];
  high = range[1] > range[0] ? range[1] : range[0] + 1;
}

std::string BandText(const std::array<int, 3>& bands) {
  return std::to_string(bands[0]) + "," + std::to_string(bands[1]) + "," + std::to_string(bands[2]);
}

// The source as 8-bit red, green and blue, and alpha where some pixels are transparent or no-data (so
// that the warp makes them the black of areas outside a picture): an in-memory VRT over the file. Bands
// of wider samples are scaled from their own range, with a warning. False after a message naming the
// file.
bool AsEightBitRgb(GDALDatasetH dataset, const std::string& path, const WarpSettings& settings, Dataset& rgb,
                   BandMap& bands, MessageSink& messages) {
  const std::string file = FileNamePart(path);
  const int count = GDALGetRasterCount(dataset);
  CPLStringList args;
  args.AddString("-of");
  args.AddString("VRT");
  bands = BandMap{};
  const char* scaled = nullptr;  // the type of the samples scaled
  if (!settings.bands &&
      GDALGetRasterColorInterpretation(GDALGetRasterBand(dataset, 1)) == GCI_PaletteIndex) {
    args.AddString("-expand");
    args.AddString("rgba");
    bands.alpha = 4;
  } else {
    const std::array<int, 3> chosen = settings.bands ? *settings.bands
                                      : count >= 3   ? std::array{1, 2, 3}
                                                     : std::array{1, 1, 1};
    for (size_t c = 0; c < 3; ++c) {
      const int b = chosen[c];
      if (b < 1 || b > count) {
        messages.Show(file + " has no band " + std::to_string(b) + " (bands " + BandText(chosen) +
                          " were asked for; it has " + std::to_string(count) + ")",
                      "Error");
        return false;
      }
      args.AddString("-b");
      args.AddString(std::to_string(b).c_str());
      GDALRasterBandH band = GDALGetRasterBand(dataset, b);
      if (GDALGetRasterDataType(band) == GDT_Byte) continue;
      double low = 0, high = 0;
      BandRange(band, low, high);
      args.AddString(("-scale_" + std::to_string(c + 1)).c_str());
      for (const double v : {low, high, 0.0, 255.0}) args.AddString(CPLSPrintf("%.17g", v));
      scaled = GDALGetDataTypeName(GDALGetRasterDataType(band));
    }
    if (scaled) {
      args.AddString("-ot");
      args.AddString("Byte");
    }
    // The mask is the alpha band, or no-data made transparent; none when every pixel is valid.
    if (GDALGetMaskFlags(GDALGetRasterBand(dataset, chosen[0])) != GMF_ALL_VALID) {
      args.AddString("-b");
      args.AddString(("mask," + std::to_string(chosen[0])).c_str());
      bands.alpha = 4;
    }
    args.AddString("-a_nodata");
    args.AddString("none");
  }
  GdalErrors errors;
  GDALTranslateOptions* options = GDALTranslateOptionsNew(args.List(), nullptr);
  if (options) rgb.reset(GDALTranslate("", dataset, options, nullptr));
  GDALTranslateOptionsFree(options);
  if (!rgb) {
    messages.Show(file + " cannot be made an RGB picture: " + errors.Text("GDAL cannot read its bands"),
                  "Error");
    return false;
  }
  if (scaled)
    messages.Show(file + ": its " + std::string(scaled) +
                      " samples were scaled to 8 bits, each band from its lowest to its highest value",
                  "Warning");
  return true;
}

// More bands than its colour needs (red, green, blue and an alpha band): the import takes bands 1, 2, 3
// of such a picture unless told others.
bool HasSpareBands(GDALDatasetH dataset) {
  GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
  if (!first || GDALGetRasterColorInterpretation(first) == GCI_PaletteIndex) return false;
  const bool alpha = (GDALGetMaskFlags(first) & GMF_ALPHA) != 0;
  return GDALGetRasterCount(dataset) > (alpha ? 4 : 3);
}

// True when the picture is one our loader shows as it is: 8-bit grey, palette or RGB samples, every pixel
// valid, and no other bands asked for.
bool PlainEightBit(GDALDatasetH dataset, const WarpSettings& settings) {
  const int count = GDALGetRasterCount(dataset);
  if (count != 1 && count != 3) return false;
  if (settings.bands && (count != 3 || *settings.bands != std::array{1, 2, 3})) return false;
  for (int b = 1; b <= count; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(dataset, b);
    if (GDALGetRasterDataType(band) != GDT_Byte || GDALGetMaskFlags(band) != GMF_ALL_VALID) return false;
  }
  return true;
}

bool UsableAsItIs(GDALDatasetH dataset, const std::string& path, const Placement& placement,
                  const WarpSettings& settings) {
  const double* gt = placement.gt;
  return placement.hasGeoTransform && gt[2] == 0 && gt[4] == 0 && gt[1] > 0 && gt[5] < 0 &&
         IsWgs84LonLat(placement.srsWkt) && PlainEightBit(dataset, settings) && OurLoaderReads(path);
}

}  // namespace

std::string GeoreferencedFileFilter() {
  InitGdal();
  std::set<std::string> extensions;
  for (int i = 0; i < GDALGetDriverCount(); ++i) {
    GDALDriverH driver = GDALGetDriver(i);
    if (!GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr)) continue;
    const char* list = GDALGetMetadataItem(driver, GDAL_DMD_EXTENSIONS, nullptr);
    char** items = CSLTokenizeString2(list ? list : "", " ", 0);
    for (char** item = items; item && *item; ++item) extensions.insert(std::string("*.") + *item);
    CSLDestroy(items);
  }
  std::string patterns;
  for (const std::string& e : extensions) patterns += (patterns.empty() ? "" : ";") + e;
  return "Georeferenced images|" + patterns + "|All files (*.*)|*";
}

bool IsGeoreferenced(const std::string& path) {
  InitGdal();
  GdalErrors quiet;
  const Dataset dataset(OpenRaster(path));
  if (!dataset) return false;
  Placement placement;
  placement.hasGeoTransform = GDALGetGeoTransform(dataset.get(), placement.gt) == CE_None;
  const double identity[6] = {0, 1, 0, 0, 0, 1};
  if (std::equal(placement.gt, placement.gt + 6, identity)) placement.hasGeoTransform = false;
  if (!placement.hasGeoTransform && GDALGetGCPCount(dataset.get()) == 0) return false;
  OGRSpatialReferenceH srs =
      placement.hasGeoTransform ? GDALGetSpatialRef(dataset.get()) : GDALGetGCPSpatialRef(dataset.get());
  if (srs && !OGRSpatialReference::FromHandle(srs)->IsEmpty()) return true;
  return !SrsFromPrj(path).empty();
}

std::string NoGeoreferencingMessage(const std::string& path) {
  return FileNamePart(path) + " has no georeferencing; use Import Image(s) and reference points";
}

std::string UnsupportedSystemMessage(const std::string& path, const std::string& systemName) {
  return FileNamePart(path) + ": its coordinate system is not supported: GDAL " +
         GDALVersionInfo("RELEASE_NAME") + " reads it as " + systemName +
         ", a grid it cannot relate to latitude/longitude";
}

namespace {

// What the file's header tells before anything is written.
struct ImportPlan {
  Dataset file;     // the file, when dataset is a copy of it with other GCPs (closed after that copy)
  Dataset dataset;  // what is placed and warped
  Placement placement;
  NorthUpGrid grid;
  bool asItIs = false;
  std::optional<GcpFit> gcpFit;     // a picture placed by GCPs
  std::vector<NorthUpGrid> halves;  // a sheet across longitude 180: west and east of it
  int GcpOrder() const { return gcpFit ? georef::GcpOrder(gcpFit->transform) : 0; }
};

// GCPs on latitude/longitude: a layout round a pole is refused for that reason (no fit can hold it);
// one across longitude 180 written within -180 to 180 is placed from an in-memory copy whose longitudes
// run on past 180, as a file that writes them so is. False after a message naming the file.
bool LayOutGcps(ImportPlan& plan, const std::string& file, MessageSink& messages) {
  OGRSpatialReference srs;
  if (srs.importFromWkt(plan.placement.srsWkt.c_str()) != OGRERR_NONE || !srs.IsGeographic()) return true;
  GDALDatasetH dataset = plan.dataset.get();
  const int count = GDALGetGCPCount(dataset);
  std::vector<GDAL_GCP> gcps(GDALGetGCPs(dataset), GDALGetGCPs(dataset) + count);
  NorthUpExtent round;
  round.poleInside = GcpsRoundAPole(count, gcps.data());
  if (round.poleInside != 0) return PlaceableOnLatLon(file, round, messages);
  if (!ContinueLongitudesPast180(count, gcps.data())) return true;
  GdalErrors errors;
  Dataset copy(GDALCreateCopy(GDALGetDriverByName("VRT"), "", dataset, FALSE, nullptr, nullptr, nullptr));
  if (!copy || GDALSetGCPs2(copy.get(), count, gcps.data(), GDALGetGCPSpatialRef(dataset)) != CE_None) {
    messages.Show(file + " cannot be placed: " + errors.Text("its GCPs across longitude 180 cannot be taken"),
                  "Error");
    return false;
  }
  plan.file = std::move(plan.dataset);
  plan.dataset = std::move(copy);
  return true;
}

// False after a message naming the file when it cannot be imported.
bool PlanImportOf(const std::string& path, const WarpSettings& settings, ImportPlan& plan,
                  MessageSink& messages) {
  InitGdal();
  GdalErrors errors;
  const std::string file = FileNamePart(path);
  if (IsSpecialFile(path)) {
    messages.Show(file + " cannot be read as a picture: it is not a regular file", "Error");
    return false;
  }
  plan.dataset.reset(OpenRaster(path));
  if (!plan.dataset || GDALGetRasterCount(plan.dataset.get()) == 0) {
    messages.Show(file + " cannot be read as a picture: " + errors.Text("GDAL does not know its format"),
                  "Error");
    return false;
  }
  // A plain scan is placed by the points file beside it, when there is one.
  if (!TakeGcpsFromPointsFile(plan.dataset, path, messages)) return false;
  GDALDatasetH dataset = plan.dataset.get();
  Placement& placement = plan.placement;
  if (!ReadPlacement(dataset, path, placement, messages)) return false;
  if (!placement.hasGeoTransform && !LayOutGcps(plan, file, messages)) return false;
  dataset = plan.dataset.get();
  plan.asItIs = UsableAsItIs(dataset, path, placement, settings);
  if (plan.asItIs) {
    plan.grid = {{placement.gt[0], placement.gt[3], placement.gt[1], placement.gt[5]},
                 GDALGetRasterXSize(dataset),
                 GDALGetRasterYSize(dataset)};
    const NorthUpGrid& g = plan.grid;
    NorthUpExtent extent;
    extent.west = g.originLon, extent.east = g.Lon(double(g.width));
    extent.lonStep = g.lonPerPixel;
    if (!LiesAcross180(extent)) return FitsOneLayer(file, plan.grid, messages);
    plan.asItIs = false;  // warped, into a picture on each side
  }
  std::string error;
  if (!placement.hasGeoTransform) {
    plan.gcpFit = FitGcps(dataset, placement.srsWkt, settings.transform, error);
    if (!plan.gcpFit) {
      messages.Show(file + " cannot be placed: " + error, "Error");
      return false;
    }
  }
  NorthUpExtent extent;
  if (!PlanNorthUp({dataset, placement.srsWkt, plan.GcpOrder()}, extent, error)) {
    messages.Show(
        file + ": its coordinate system cannot be transformed to WGS 84 latitude/longitude (" + error + ")",
        "Error");
    return false;
  }
  const std::vector<NorthUpGrid> grids = NorthUpGrids(file, extent, messages, true);
  if (grids.size() == 2) plan.halves = grids;
  if (grids.size() == 1) plan.grid = grids[0];
  return !grids.empty();
}

// One warped picture of an import and the map it becomes.
struct Piece {
  NorthUpGrid grid;
  std::string target, name;
};

// The warped pictures of a plan: one, or for a sheet across longitude 180 one on each side, as maps
// "NAME-west" and "NAME-east".
std::vector<Piece> PiecesOf(const ImportPlan& plan, const std::string& path, const WarpSettings& settings) {
  const std::string target = settings.target.empty() ? NorthUpPath(path, settings.outDir) : settings.target;
  if (plan.halves.empty()) return {{plan.grid, target, NameFromFile(path)}};
  std::vector<Piece> pieces;
  for (size_t k = 0; k < 2; ++k) {
    const std::string side = SideOf180(k);
    pieces.push_back({plan.halves[k], HalfPath(target, side), NameFromFile(path) + "-" + side});
  }
  return pieces;
}

// The MMPXY face of an OziExplorer .map file, in its picture's pixels; empty for any other file.
std::vector<catalogue::PixelPoint> OziFaceOf(const std::string& path, GDALDatasetH picture) {
  if (mapfiles::KindOfMapFile(path) != mapfiles::MapFileKind::OziMap) return {};
  return mapfiles::OziFace(path, GDALGetRasterXSize(picture), GDALGetRasterYSize(picture));
}

// A fit that misses its GCPs by more than a pixel on average places the picture as far off.
void ReportGcpFit(const std::string& path, const std::optional<GcpFit>& fit, MessageSink& messages) {
  if (fit && fit->residuals.rmsPixels > GcpFitRmsPixels)
    messages.Show(FileNamePart(path) + ": its GCPs are fitted by a " + GcpFitSummary(*fit) +
                      ", so the map may lie that far off",
                  "Warning");
}

}  // namespace

std::optional<std::string> PlanGeoreferencedImport(const std::string& path, MessageSink& messages,
                                                   const WarpSettings& settings) {
  ImportPlan plan;
  if (!PlanImportOf(path, settings, plan, messages)) return std::nullopt;
  return plan.asItIs ? std::string() : NorthUpPath(path, settings.outDir);
}

std::optional<std::vector<std::string>> GeoreferencedImportTargets(const std::string& path,
                                                                   MessageSink& messages,
                                                                   const WarpSettings& settings) {
  ImportPlan plan;
  if (!PlanImportOf(path, settings, plan, messages)) return std::nullopt;
  std::vector<std::string> targets;
  if (!plan.asItIs)
    for (const Piece& piece : PiecesOf(plan, path, settings)) targets.push_back(piece.target);
  return targets;
}

std::vector<std::string> GeoreferencedSourceFiles(const std::string& path) {
  InitGdal();
  GdalErrors quiet;
  const Dataset dataset(OpenRaster(path));
  std::vector<std::string> files{path};
  char** list = dataset ? GDALGetFileList(dataset.get()) : nullptr;
  for (char** item = list; item && *item; ++item) files.push_back(*item);
  CSLDestroy(list);
  return files;
}

int MultibandCount(const std::string& path) {
  InitGdal();
  GdalErrors quiet;
  const Dataset dataset(OpenRaster(path));
  return dataset && HasSpareBands(dataset.get()) ? GDALGetRasterCount(dataset.get()) : 0;
}

int PlacingGcpCount(const std::string& path) {
  InitGdal();
  GdalErrors quiet;
  const Dataset dataset(OpenRaster(path));
  if (!dataset) return 0;
  double gt[6];
  const double identity[6] = {0, 1, 0, 0, 0, 1};
  if (GDALGetGeoTransform(dataset.get(), gt) == CE_None && !std::equal(gt, gt + 6, identity)) return 0;
  if (const int gcps = GDALGetGCPCount(dataset.get())) return gcps;
  return EnabledPointsOfFile(path);  // a plain scan placed by its points file
}

bool ImportGeoreferencedImage(MapCatalogue& catalogue, image::ImageHost& host, MessageSink& messages,
                              const std::string& path, const ImportRequest& request) {
  const WarpSettings& settings = request.settings;
  Progress* const progress = request.progress;
  if (catalogue.mapCount >= catalogue::MaxMaps) {
    messages.Show(catalogue::CatalogueFullMessage, "Error");
    return false;
  }
  ImportPlan plan;
  if (!PlanImportOf(path, settings, plan, messages)) return false;
  const NorthUpGrid& grid = plan.grid;
  ReportGcpFit(path, plan.gcpFit, messages);
  if (request.gcpFit) *request.gcpFit = plan.gcpFit;
  if (plan.asItIs) return AddCalibratedMap(catalogue, host, messages, path, NameFromFile(path), grid);
  const std::string file = FileNamePart(path);
  std::vector<Piece> pieces = PiecesOf(plan, path, settings);
  if (catalogue.mapCount + int(pieces.size()) > catalogue::MaxMaps) {
    messages.Show(catalogue::CatalogueFullMessage, "Error");
    return false;
  }
  for (Piece& piece : pieces) {
    if (!settings.target.empty() || !FileExists(piece.target)) continue;
    piece.target = request.chooseTarget ? request.chooseTarget(piece.target) : std::string();
    if (piece.target.empty()) return false;
  }
  BandMap bands;
  Dataset rgb;
  if (!AsEightBitRgb(plan.dataset.get(), path, settings, rgb, bands, messages)) return false;
  const SourceGeoref source{rgb.get(), plan.placement.srsWkt, plan.GcpOrder()};
  // A .map file's corner lines are the map's face, cut before the warp; else where its valid pixels do
  // not fill its frame, each map's face is their outline; else its frame, so that the warp's wedges lie
  // outside the face.
  bands.face = OziFaceOf(path, rgb.get());
  // Else the neatline found on the sheet, beside its points file.
  if (bands.face.empty() && !FaceOfPointsFile(path, rgb.get(), bands.face, messages)) return false;
  std::vector<catalogue::PixelPoint> outline = !bands.face.empty() ? bands.face
                                               : bands.alpha
                                                   ? ValidOutline(GDALGetRasterBand(rgb.get(), bands.alpha))
                                                   : std::vector<catalogue::PixelPoint>{};
  if (outline.empty()) {
    // Half a pixel in: the border's few corners cut across the bends of the warped frame by up to
    // that much, and a pixel whose centre lies past the frame is black.
    const double w = GDALGetRasterXSize(rgb.get()) - 0.5, h = GDALGetRasterYSize(rgb.get()) - 0.5;
    outline = {{0.5, 0.5}, {w, 0.5}, {w, h}, {0.5, h}};
  }
  for (size_t k = 0; k < pieces.size(); ++k) {
    std::string error;
    try {
      const NorthUpTarget target{pieces[k].target, settings.compressed};
      const StreamedWarp streamed =
          StreamSourceToGeoTiff(source, bands, pieces[k].grid, target, progress, error);
      if (streamed == StreamedWarp::Written) continue;
      if (streamed == StreamedWarp::Declined &&
          WarpToGeoTiff(source, bands, pieces[k].grid, target, progress, error))
        continue;
    } catch (...) {  // a cancel: nothing of the map stays
      for (size_t done = 0; done < k; ++done) ::unlink(pieces[done].target.c_str());
      throw;
    }
    for (size_t done = 0; done < k; ++done) ::unlink(pieces[done].target.c_str());
    messages.Show(file + ": the north-up picture " + pieces[k].target + " could not be written: " + error,
                  "Error");
    return false;
  }
  bool added = true;
  for (const Piece& piece : pieces) {
    const bool one = AddCalibratedMap(catalogue, host, messages, piece.target, piece.name, piece.grid);
    if (one)
      catalogue.entries[size_t(catalogue.mapCount - 1)].border = OutlineOnGrid(source, outline, piece.grid);
    added = one && added;
  }
  return added;
}

}  // namespace karovel::georef
