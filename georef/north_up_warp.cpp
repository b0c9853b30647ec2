#include "georef/north_up_warp.h"

#include <cpl_string.h>
#include <fcntl.h>
#include <gdal_alg.h>
#include <gdalwarper.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "georef/band_warp.h"
#include "georef/gdal_support.h"

namespace karovel::georef {

namespace {

// Rows of one compressed strip of the warped picture.
constexpr int StripRows = 16;

// Enough for a few thousand rows of an 8192-pixel-wide picture per chunk.
constexpr double WarpMemoryBytes = 256.0 * 1024 * 1024;

struct StringList {
  char** items = nullptr;
  ~StringList() { CSLDestroy(items); }
  void Set(const char* key, const std::string& value) { items = CSLSetNameValue(items, key, value.c_str()); }
};

std::string Wgs84Wkt() {
  char* wkt = nullptr;
  Wgs84LonLat().exportToWkt(&wkt);
  std::string text = wkt ? wkt : "";
  CPLFree(wkt);
  return text;
}

// The transformer from source pixels to the destination (grid pixels when dst is given, else lon/lat).
void* CreateTransformer(const SourceGeoref& source, GDALDatasetH dst) {
  StringList options;
  if (!source.srsWkt.empty()) options.Set("SRC_SRS", source.srsWkt);
  if (!dst) options.Set("DST_SRS", Wgs84Wkt());
  if (source.gcpOrder != 0) options.Set("MAX_GCP_ORDER", std::to_string(source.gcpOrder));
  return GDALCreateGenImgProjTransformer2(source.dataset, dst, options.items);
}

}  // namespace

bool SourceToLonLat(const SourceGeoref& source, std::vector<double>& x, std::vector<double>& y) {
  GdalErrors errors;
  void* transformer = CreateTransformer(source, nullptr);
  if (!transformer) return false;
  std::vector<double> z(x.size());
  std::vector<int> ok(x.size());
  const bool moved =
      GDALGenImgProjTransform(transformer, FALSE, int(x.size()), x.data(), y.data(), z.data(), ok.data());
  GDALDestroyGenImgProjTransformer(transformer);
  return moved && std::all_of(ok.begin(), ok.end(), [](int v) { return v != 0; });
}

namespace {

struct ProgressRelay {
  Progress* progress;
  std::thread::id owner;
};

bool CancelAsked(const Progress* progress) { return progress && progress->CancelAsked(); }

int CPL_STDCALL ReportProgress(double complete, const char*, void* arg) {
  auto* relay = static_cast<ProgressRelay*>(arg);
  // Only the thread that owns the progress bar may draw it.
  if (relay->progress && std::this_thread::get_id() == relay->owner) {
    const int32_t percent = int32_t(std::lround(std::fmin(1.0, std::fmax(0.0, complete)) * 100));
    if (percent != relay->progress->progressPercent) {
      relay->progress->progressPercent = percent;
      relay->progress->UpdateProgress();
    }
  }
  // GDAL stops its warp on FALSE (from any of its threads); the cancel is thrown once it has returned.
  return CancelAsked(relay->progress) ? FALSE : TRUE;
}

// A unique empty file beside path, with the permissions a new file gets; "" when it cannot be made.
std::string MakeTemporaryFile(const std::string& path) {
  RemoveStaleTemporaries(path);
  std::string name = TemporaryTemplate(path);
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return std::string();
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return name;
}

bool SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

// The face as the warp's cutline: a polygon in source pixels.
std::string CutlineWkt(const std::vector<catalogue::PixelPoint>& face) {
  std::string wkt = "POLYGON((";
  for (size_t i = 0; i <= face.size(); ++i) {
    const catalogue::PixelPoint& p = face[i % face.size()];
    wkt += (i ? "," : "") + std::string(CPLSPrintf("%.17g %.17g", p.x, p.y));
  }
  return wkt + "))";
}

bool Warp(const SourceGeoref& source, const BandMap& bands, GDALDatasetH dst, Progress* progress) {
  void* exact = CreateTransformer(source, dst);
  if (!exact) return false;
  // The error bound gdalwarp uses by default; exact for affine sources.
  void* approx = GDALCreateApproxTransformer(GDALGenImgProjTransform, exact, 0.125);
  GDALApproxTransformerOwnsSubtransformer(approx, TRUE);
  GDALWarpOptions* options = GDALCreateWarpOptions();
  options->hSrcDS = source.dataset;
  options->hDstDS = dst;
  options->nBandCount = 3;
  options->panSrcBands = static_cast<int*>(CPLMalloc(3 * sizeof(int)));
  options->panDstBands = static_cast<int*>(CPLMalloc(3 * sizeof(int)));
  for (int b = 0; b < 3; ++b) {
    options->panSrcBands[b] = bands.rgb[size_t(b)];
    options->panDstBands[b] = b + 1;
  }
  options->nSrcAlphaBand = bands.alpha;
  options->eResampleAlg = GRA_Bilinear;
  options->dfWarpMemoryLimit = WarpMemoryBytes;
  options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "INIT_DEST", "0");
  options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "NUM_THREADS", "ALL_CPUS");
  if (bands.face.size() >= 3)
    options->papszWarpOptions =
        CSLSetNameValue(options->papszWarpOptions, "CUTLINE", CutlineWkt(bands.face).c_str());
  options->pfnTransformer = GDALApproxTransform;
  options->pTransformerArg = approx;
  ProgressRelay relay{progress, std::this_thread::get_id()};
  // With a progress function GDAL's warp threads wake the calling thread after every row: only when
  // someone watches.
  if (progress) {
    options->pfnProgress = ReportProgress;
    options->pProgressArg = &relay;
  }
  bool done = false;
  if (GDALWarpOperationH operation = GDALCreateWarpOperation(options)) {
    done =
        GDALChunkAndWarpImage(operation, 0, 0, GDALGetRasterXSize(dst), GDALGetRasterYSize(dst)) == CE_None;
    GDALDestroyWarpOperation(operation);
  }
  GDALDestroyWarpOptions(options);
  GDALDestroyApproxTransformer(approx);
  return done;
}

// The bounds (min lon, min lat, max lon, max lat) of the source's outline, sampled along its edges. An
// outline whose longitude jumps by more than 180 degrees between two neighbouring samples crosses
// longitude 180: its bounds are then taken on 0 to 360.
bool OutlineBounds(GDALDatasetH source, void* transformer, double bounds[4], bool& across) {
  constexpr int Steps = 64;
  const double w = GDALGetRasterXSize(source), h = GDALGetRasterYSize(source);
  std::vector<double> x, y;
  for (int i = 0; i <= Steps; ++i) {
    const double t = double(i) / Steps;
    for (const auto& [px, py] : {std::pair{t * w, 0.0}, {t * w, h}, {0.0, t * h}, {w, t * h}}) {
      x.push_back(px);
      y.push_back(py);
    }
  }
  std::vector<double> z(x.size());
  std::vector<int> ok(x.size());
  if (!GDALGenImgProjTransform(transformer, FALSE, int(x.size()), x.data(), y.data(), z.data(), ok.data()))
    return false;
  across = false;
  for (size_t i = 4; i < x.size(); ++i) across = across || std::fabs(x[i] - x[i - 4]) > 180;
  bounds[0] = bounds[1] = HUGE_VAL;
  bounds[2] = bounds[3] = -HUGE_VAL;
  for (size_t i = 0; i < x.size(); ++i) {
    if (!ok[i]) return false;
    const double lon = across && x[i] < 0 ? x[i] + 360 : x[i];
    bounds[0] = std::fmin(bounds[0], lon), bounds[2] = std::fmax(bounds[2], lon);
    bounds[1] = std::fmin(bounds[1], y[i]), bounds[3] = std::fmax(bounds[3], y[i]);
  }
  return std::isfinite(bounds[0] + bounds[1] + bounds[2] + bounds[3]);
}

// 1 when the source shows the North Pole, -1 the South Pole, 0 neither (a pole on its edge, as on a
// latitude/longitude picture of the whole world, is not inside).
int PoleInside(GDALDatasetH source, void* transformer) {
  const double w = GDALGetRasterXSize(source), h = GDALGetRasterYSize(source);
  for (const int pole : {1, -1}) {
    double x = 0, y = 90.0 * pole, z = 0;
    int ok = 0;
    if (GDALGenImgProjTransform(transformer, TRUE, 1, &x, &y, &z, &ok) && ok && x > 0 && x < w && y > 0 &&
        y < h)
      return pole;
  }
  return 0;
}

// Creates the GeoTIFF of grid beside target's path, lets fill write its pixels, and renames it to the path
// once it is complete and on disk; on failure nothing is left and error tells why.
bool WriteNorthUpGeoTiff(const NorthUpGrid& grid, const NorthUpTarget& target,
                         const std::function<bool(GDALDatasetH)>& fill, std::string& error) {
  const std::string& path = target.path;
  GdalErrors errors;
  const std::string temporary = MakeTemporaryFile(path);
  if (temporary.empty()) {
    error = "cannot create a file in the folder of " + path;
    return false;
  }
  bool written = false;
  try {
    StringList create;
    create.Set("INTERLEAVE", "PIXEL");
    create.Set("PHOTOMETRIC", "RGB");
    // Lossless, and readable by strips so that the loader still streams it by rows. Deflate, since our
    // TIFF decoder trusts no codec to expand a byte beyond 4096 and deflate stays near 1032.
    if (target.compressed) {
      create.Set("COMPRESS", "DEFLATE");
      create.Set("PREDICTOR", "2");
      // Most of the gain (2.3 times smaller than raw) at a fifth of level 6's time.
      create.Set("ZLEVEL", "1");
      create.Set("NUM_THREADS", "ALL_CPUS");
    }
    create.Set("BLOCKYSIZE", std::to_string(StripRows));
    Dataset dst(GDALCreate(GDALGetDriverByName("GTiff"), temporary.c_str(), int(grid.width), int(grid.height),
                           3, GDT_Byte, create.items));
    if (dst) {
      double gt[6] = {grid.originLon, grid.lonPerPixel, 0, grid.originLat, 0, grid.latPerPixel};
      const OGRSpatialReference wgs84 = Wgs84LonLat();
      written = GDALSetGeoTransform(dst.get(), gt) == CE_None &&
                GDALSetSpatialRef(dst.get(), OGRSpatialReference::ToHandle(
                                                 const_cast<OGRSpatialReference*>(&wgs84))) == CE_None &&
                fill(dst.get());
      GDALFlushCache(dst.get());
    }
  } catch (...) {  // a cancel, with the dataset closed by now
    ::unlink(temporary.c_str());
    throw;
  }
  // Closed: the file is complete.
  written = written && !errors.Failed() && SyncFile(temporary);
  if (written && beforeAtomicRename) {
    try {
      beforeAtomicRename(temporary);
    } catch (...) {
      ::unlink(temporary.c_str());
      throw;
    }
  }
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = false;
  if (!written) {
    ::unlink(temporary.c_str());
    error = errors.Text("writing " + path + " failed");
  }
  return written;
}

// A descriptor of the file being written, through which its written bands are handed to the disk as the
// warp goes on, so that the fsync before the rename waits for the last of them only.
struct Writeback {
  int fd = -1;
  explicit Writeback(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~Writeback() {
    if (fd >= 0) ::close(fd);
  }
  void Start() const {
#ifdef __linux__
    if (fd >= 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }
};

// Writes each band's whole strips and lets GDAL compress them at once (on its own threads), so that its
// block cache never holds more than a band.
BandSink BandWriter(GDALDatasetH dst) {
  const auto writeback = std::make_shared<Writeback>(GDALGetDescription(dst));
  return [dst, writeback](int64_t firstRow, int32_t rows, const uint8_t* pixels) {
    const int width = GDALGetRasterXSize(dst);
    if (GDALDatasetRasterIO(dst, GF_Write, 0, int(firstRow), width, rows, const_cast<uint8_t*>(pixels), width,
                            rows, GDT_Byte, 3, nullptr, 3, GSpacing(width) * 3, 1) != CE_None)
      return false;
    GDALFlushCache(dst);
    writeback->Start();
    return true;
  };
}

// A mesh may miss the exact placement by this much, in source pixels, at a cell's centre (where the
// bilinear interpolation of a smooth placement misses most).
constexpr double MeshMissPixels = 0.05;
// The finest mesh tried: nodes every so many output pixels.
constexpr int32_t FinestMeshStep = 16;

// The mesh's nodes placed by transformer (latitude/longitude to source pixels); false when one cannot be.
bool PlaceMeshNodes(void* transformer, const NorthUpGrid& grid, int32_t step, SourceMesh& mesh) {
  mesh.step = step;
  mesh.columns = (grid.width + step - 1) / step + 1;
  mesh.rows = (grid.height + step - 1) / step + 1;
  const size_t count = size_t(mesh.columns * mesh.rows);
  mesh.x.resize(count);
  mesh.y.resize(count);
  for (int64_t r = 0; r < mesh.rows; ++r)
    for (int64_t c = 0; c < mesh.columns; ++c) {
      mesh.x[size_t(r * mesh.columns + c)] = grid.originLon + double(c * step) * grid.lonPerPixel;
      mesh.y[size_t(r * mesh.columns + c)] = grid.originLat + double(r * step) * grid.latPerPixel;
    }
  std::vector<double> z(count);
  std::vector<int> ok(count);
  if (!GDALGenImgProjTransform(transformer, TRUE, int(count), mesh.x.data(), mesh.y.data(), z.data(),
                               ok.data()))
    return false;
  for (size_t k = 0; k < count; ++k)
    if (!ok[k] || !std::isfinite(mesh.x[k]) || !std::isfinite(mesh.y[k])) return false;
  return true;
}

// The largest distance between the mesh and the exact placement at the centres of its cells.
double MeshMiss(void* transformer, const NorthUpGrid& grid, const SourceMesh& mesh) {
  std::vector<double> x, y, meshX, meshY;
  for (int64_t r = 0; r + 1 < mesh.rows; ++r)
    for (int64_t c = 0; c + 1 < mesh.columns; ++c) {
      x.push_back(grid.originLon + (double(c) + 0.5) * mesh.step * grid.lonPerPixel);
      y.push_back(grid.originLat + (double(r) + 0.5) * mesh.step * grid.latPerPixel);
      const size_t k = size_t(r * mesh.columns + c), below = k + size_t(mesh.columns);
      meshX.push_back((mesh.x[k] + mesh.x[k + 1] + mesh.x[below] + mesh.x[below + 1]) / 4);
      meshY.push_back((mesh.y[k] + mesh.y[k + 1] + mesh.y[below] + mesh.y[below + 1]) / 4);
    }
  std::vector<double> z(x.size());
  std::vector<int> ok(x.size());
  if (!GDALGenImgProjTransform(transformer, TRUE, int(x.size()), x.data(), y.data(), z.data(), ok.data()))
    return HUGE_VAL;
  double most = 0;
  for (size_t k = 0; k < x.size(); ++k) {
    const double miss = std::hypot(x[k] - meshX[k], y[k] - meshY[k]);
    most = ok[k] && std::isfinite(miss) ? std::fmax(most, miss) : HUGE_VAL;
  }
  return most;
}

// True when the source's rows and columns lie within about 11 degrees of the output's at the mesh's
// middle (tan 11 degrees is 0.2).
bool NearlyNorthUp(const SourceMesh& mesh) {
  const size_t k = size_t((mesh.rows / 2 - 1) * mesh.columns + mesh.columns / 2 - 1);
  const size_t right = k + 1, below = k + size_t(mesh.columns);
  const double xi = mesh.x[right] - mesh.x[k], yi = mesh.y[right] - mesh.y[k];
  const double xj = mesh.x[below] - mesh.x[k], yj = mesh.y[below] - mesh.y[k];
  return std::fabs(xj) <= 0.2 * std::fabs(xi) && std::fabs(yi) <= 0.2 * std::fabs(yj);
}

// GDAL's block cache may hold this much of a source read by rows before its oldest blocks are dropped
// (room for a row of 256-row tiles of a picture 20000 pixels wide).
constexpr int64_t SourceCacheBytes = int64_t(64) << 20;

// The source's red, green and blue bands read top to bottom through GDAL.
class GdalRows : public image::RowReader {
 public:
  GdalRows(GDALDatasetH dataset, const BandMap& bands)
      : RowReader(GDALGetRasterXSize(dataset), GDALGetRasterYSize(dataset)),
        dataset_(dataset),
        bands_(bands.rgb) {}
  int32_t ReadRows(uint8_t* out, int32_t count) override {
    count = std::min(count, Height() - next_);
    if (count <= 0) return 0;
    const int width = Width();
    if (GDALDatasetRasterIO(dataset_, GF_Read, 0, next_, width, count, out, width, count, GDT_Byte, 3,
                            bands_.data(), 3, GSpacing(width) * 3, 1) != CE_None)
      return -1;
    next_ += count;
    // Rows once read are not read again: their blocks go, oldest first, rather than filling GDAL's cache
    // with the whole picture.
    while (GDALGetCacheUsed64() > SourceCacheBytes && GDALFlushCacheBlock()) {
    }
    return count;
  }

 private:
  GDALDatasetH dataset_;
  std::array<int, 3> bands_;
  int32_t next_ = 0;
};

// The mesh of grid's output positions in the source's pixels, as fine as its placement needs; false when
// no mesh follows it.
bool SourceMeshOf(const SourceGeoref& source, const NorthUpGrid& grid, SourceMesh& mesh) {
  InitGdal();
  GdalErrors errors;
  void* transformer = CreateTransformer(source, nullptr);
  if (!transformer) return false;
  bool placed = false;
  for (int32_t step = WarpBandRows; step >= FinestMeshStep && !placed; step /= 2)
    placed =
        PlaceMeshNodes(transformer, grid, step, mesh) && MeshMiss(transformer, grid, mesh) <= MeshMissPixels;
  GDALDestroyGenImgProjTransformer(transformer);
  return placed;
}

}  // namespace

bool SourceMappingOf(const GeoTransform& gt, const NorthUpGrid& grid, SourceMapping& map) {
  const double det = gt[1] * gt[5] - gt[2] * gt[4];
  if (!std::isfinite(det) || det == 0) return false;
  const double lon = grid.originLon - gt[0], lat = grid.originLat - gt[3];
  map = {(gt[5] * lon - gt[2] * lat) / det, gt[5] * grid.lonPerPixel / det,  -gt[2] * grid.latPerPixel / det,
         (gt[1] * lat - gt[4] * lon) / det, -gt[4] * grid.lonPerPixel / det, gt[1] * grid.latPerPixel / det};
  return true;
}

bool PlanNorthUp(const SourceGeoref& source, NorthUpExtent& extent, std::string& error) {
  InitGdal();
  GdalErrors errors;
  void* transformer = CreateTransformer(source, nullptr);
  if (!transformer) {
    error = errors.Text("no transformation to WGS 84 latitude/longitude");
    return false;
  }
  double bounds[4] = {};
  const double cx = GDALGetRasterXSize(source.dataset) / 2.0, cy = GDALGetRasterYSize(source.dataset) / 2.0;
  double x[3] = {cx, cx + 1, cx}, y[3] = {cy, cy, cy + 1}, z[3] = {};
  int ok[3] = {};
  bool across = false;
  // Nothing else of a source round a pole is asked: its caller refuses it.
  if (const int pole = PoleInside(source.dataset, transformer); pole != 0) {
    GDALDestroyGenImgProjTransformer(transformer);
    extent = NorthUpExtent{};
    extent.poleInside = pole;
    return true;
  }
  const bool planned = OutlineBounds(source.dataset, transformer, bounds, across) &&
                       GDALGenImgProjTransform(transformer, FALSE, 3, x, y, z, ok) && ok[0] && ok[1] && ok[2];
  GDALDestroyGenImgProjTransformer(transformer);
  // A centre on longitude 180 steps across it, not 360 degrees back.
  const double lonStep = std::hypot(std::remainder(x[1] - x[0], 360), std::remainder(x[2] - x[0], 360));
  const double latStep = std::hypot(y[1] - y[0], y[2] - y[0]);
  if (!planned || !(lonStep > 0) || !(latStep > 0)) {
    error = errors.Text("its outline cannot be transformed to WGS 84 latitude/longitude");
    return false;
  }
  extent = {bounds[0], bounds[1], bounds[2], bounds[3], lonStep, latStep, 0, across};
  return true;
}

bool WarpToGeoTiff(const SourceGeoref& source, const BandMap& bands, const NorthUpGrid& grid,
                   const std::string& path, Progress* progress, std::string& error) {
  return WarpToGeoTiff(source, bands, grid, NorthUpTarget{path}, progress, error);
}

bool WarpToGeoTiff(const SourceGeoref& source, const BandMap& bands, const NorthUpGrid& grid,
                   const NorthUpTarget& target, Progress* progress, std::string& error) {
  InitGdal();
  const bool written = WriteNorthUpGeoTiff(
      grid, target, [&](GDALDatasetH dst) { return Warp(source, bands, dst, progress); }, error);
  if (!written && CancelAsked(progress)) throw Cancelled();
  return written;
}

StreamedWarp StreamWarpToGeoTiff(image::RowReader& source, const GeoTransform& placement,
                                 const NorthUpGrid& grid, const std::string& path, Progress* progress,
                                 std::string& error) {
  InitGdal();
  SourceMapping map;
  if (!SourceMappingOf(placement, grid, map)) {
    error = "its placement has no inverse";
    return StreamedWarp::Failed;
  }
  BandWarpResult result = BandWarpResult::SinkFailed;
  const bool written = WriteNorthUpGeoTiff(
      grid, NorthUpTarget{path},
      [&](GDALDatasetH dst) {
        result = WarpByBands(source, map, grid.width, grid.height, BandWriter(dst), progress);
        return result == BandWarpResult::Done;
      },
      error);
  if (written) return StreamedWarp::Written;
  if (result != BandWarpResult::SourceFailed) return StreamedWarp::Failed;
  error.clear();
  return StreamedWarp::SourceFailed;
}

StreamedWarp StreamSourceToGeoTiff(const SourceGeoref& source, const BandMap& bands, const NorthUpGrid& grid,
                                   const NorthUpTarget& target, Progress* progress, std::string& error) {
  SourceMesh mesh;
  if (bands.alpha != 0 || !bands.face.empty() || !SourceMeshOf(source, grid, mesh) || !NearlyNorthUp(mesh))
    return StreamedWarp::Declined;
  GdalRows rows(source.dataset, bands);
  const bool written = WriteNorthUpGeoTiff(
      grid, target,
      [&](GDALDatasetH dst) {
        return WarpByBands(rows, mesh, grid.width, grid.height, BandWriter(dst), progress) ==
               BandWarpResult::Done;
      },
      error);
  return written ? StreamedWarp::Written : StreamedWarp::Failed;
}

}  // namespace karovel::georef
