#pragma once
// The georeferencing workflows (GDAL builds): Warp Selected Map North-Up and Import Georeferenced
// Image(s). Each is planned on the window's thread with the user's answers (through the question
// interfaces and the target callback the window passes), run by a job on a copy of the catalogue, and
// settled when the job has ended. Toolkit-free (see app/workflow.h).
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/message_sink.h"
#include "base/progress.h"
#include "catalogue/map_catalogue.h"
#include "georef/gcp_fit.h"
#include "georef/warp_map.h"
#include "image/image_loader.h"
#include "ui/band_question.h"
#include "ui/choice_question.h"
#include "ui/file_dialog.h"

namespace karovel::app {

constexpr const char* GeoTiffFilter = "GeoTIFF (*.tif)|*.tif";
constexpr const char* GeoTiffDefaultExtension = "*.tif";
constexpr const char* WarpCancelledLine = "Warp cancelled: no file was written and the map is as it was";
constexpr const char* ImportCancelledLine = "Import cancelled: no file was written and no map was added";

// The file a north-up picture is written to, asked of the user for the name proposed; "" when declined.
using ChooseTarget = std::function<std::string(const std::string& proposed)>;

// The file a north-up picture is written to, asked on the window's thread before its job starts: the
// proposed name, unless it exists (the save dialog asks whether to replace it, or takes another name) or
// its folder takes no new file (the save dialog, starting in home); "" when the user declined.
std::string ChooseNorthUpTarget(ui::FileDialog& dialog, const std::string& target, const std::string& home);

// The systems Grid Coordinates offers: the map's own (when it is one other than latitude/longitude),
// the last one used, then the UTM zone of the point (or of the map's points).
std::vector<std::string> GridSystems(const catalogue::MapCatalogue& maps, const catalogue::ReferencePoint& p,
                                     const std::string& last);

// The "Error" when a picture a warp or an import would write is one a map of the document shows, a file
// the source is read with, another of its outputs, or cannot be written; nothing when all may be written.
std::optional<std::string> WriteProblem(const catalogue::MapCatalogue& maps, std::vector<std::string> reads,
                                        std::vector<std::string> writes);

// The UTM zone holding the middle of the active points (or of all filled ones); "" without any.
std::string PointsUtmZone(const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points);

// ---- Warp Selected Map North-Up ----
// What a warp needs, copied from the document, and what it leaves for the window.
struct WarpJob {
  catalogue::MapCatalogue catalogue;
  int index = 0;
  georef::WarpSettings settings;
  RecordingMessageSink messages;  // shown on the window's thread, in order, when the job ends
  image::ImageHost host;          // decodes the picture when it cannot be read by rows
  bool warped = false;
};

// Map index's warp with settings (its system chosen), its files chosen and checked before the job;
// nothing when the warp is refused (said to messages) or the user declined a file.
std::shared_ptr<WarpJob> PlanWarp(const catalogue::MapCatalogue& catalogue, int index,
                                  georef::WarpSettings settings, const ChooseTarget& choose,
                                  MessageSink& messages);
void WarpOnWorker(WarpJob& job, Progress& progress);

// ---- Import Georeferenced Image(s) ----
// The job line of an import cancelled after `kept` maps were added.
std::string ImportCancelledLineKeeping(int kept);

// One file to import, the north-up picture chosen for it ("": used as it is, or not planned), the
// bands chosen for its colours (nothing: the import's own), the transform of its GCPs, the existing
// pictures the user let it replace (kept aside until the job has ended), and whether its maps were added.
struct ImportFile {
  std::string path, target;
  bool targetExisted = false;
  std::optional<ui::Bands> bands;
  georef::GcpTransform transform = georef::GcpTransform::Auto;
  std::vector<std::string> replaced;
  bool added = false;
};

// What an import needs, copied from the document, and what it leaves for the window.
struct ImportJob {
  catalogue::MapCatalogue catalogue;
  std::vector<ImportFile> files;
  RecordingMessageSink messages;  // shown on the window's thread, in order, when the job ends
  image::ImageHost host;
  std::vector<std::string> fits;                      // the GCP pictures' fits, said when the job has ended
  std::function<void(const std::string&)> importing;  // told on the worker before each file
};

// What the plan asks with: the transform (and replace) and bands questions, the last bands chosen, the
// target's file.
struct ImportAsks {
  ui::ChoiceQuestion& transformQuestion;
  ui::BandQuestion& bandQuestion;
  ui::Bands& lastBands;
  ChooseTarget chooseTarget;
};

// The files' checks and questions, before the job; the pictures it may replace are kept aside. A job
// with no files when every file was refused or skipped.
std::shared_ptr<ImportJob> PlanImport(const catalogue::MapCatalogue& catalogue, MessageSink& messages,
                                      const ImportAsks& asks, const std::vector<std::string>& files);
void ImportOnWorker(ImportJob& job, Progress& progress);
// After the job: a file whose maps stay keeps what it wrote; for any other, the pictures it wrote anew
// go and the ones it replaced come back.
void SettleImportFiles(const ImportJob& job, bool keepAdded);

}  // namespace karovel::app
