// File > Map's georeferencing commands (GDAL builds only).
#include "app/tform1.h"
#include "base/file_io.h"
#include "base/progress_run.h"
#include "base/same_file.h"
#include "mapfiles/map_file.h"
#include "mapfiles/ozi_import.h"
#ifdef KAROVEL_HAS_GDAL
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/gcp_transform_choice.h"
#include "app/grid_coordinates_dialog.h"
#include "app/grid_crossings.h"
#include "app/system_names.h"
#include "app/user_settings.h"
#include "georef/affine_fit.h"
#include "georef/coordinate_system.h"
#include "georef/import_georeferenced.h"
#include "georef/map_limits.h"
#include "georef/warp_map.h"
#endif

namespace karovel::app {

namespace {

#ifdef KAROVEL_HAS_GDAL
constexpr const char* LastSystemKey = "systems/warp";
constexpr const char* LastGridSystemKey = "systems/grid";
constexpr const char* GeoTiffFilter = "GeoTIFF (*.tif)|*.tif";
constexpr const char* GeoTiffDefaultExtension = "*.tif";

bool FolderWritable(const std::string& path) {
  const std::string folder = FolderPart(path);
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// The file a warp writes, asked on the window's thread before its job starts: the north-up picture's
// own name, unless it exists (the save dialog asks whether to replace it, or takes another name) or its
// folder takes no new file (the save dialog, starting in the user's home); "" when the user declined.
std::string ChooseNorthUpTarget(ui::FileDialog& dialog, const std::string& target) {
  const bool writable = FolderWritable(target);
  if (writable && !FileExists(target)) return target;
  dialog.filter = GeoTiffFilter;
  dialog.defaultExtension = GeoTiffDefaultExtension;
  dialog.fileName = writable ? target : FileNamePart(target);
  dialog.initialDir = writable ? FolderPart(target) : QDir::homePath().toStdString();
  if (!dialog.Execute()) return std::string();
  return ui::WithSaveExtension(dialog.fileName, dialog.defaultExtension);
}

// The files a warp writes, asked before its job: one, or for a map split at longitude 180 one on each
// side of the line; false when the user declined.
bool ChooseWarpTargets(ui::FileDialog& dialog, const std::string& picture, int count,
                       georef::WarpSettings& settings) {
  const std::string path = georef::NorthUpPath(picture, settings.outDir);
  if (count == 1) {
    settings.target = ChooseNorthUpTarget(dialog, path);
    return !settings.target.empty();
  }
  for (size_t k = 0; k < settings.halfTargets.size(); ++k) {
    settings.halfTargets[k] = ChooseNorthUpTarget(dialog, georef::HalfPath(path, georef::SideOf180(k)));
    if (settings.halfTargets[k].empty()) return false;
  }
  return true;
}

// The "Error" when a picture a warp or an import would write is one a map of the document shows, a file
// the source is read with, another of its outputs, or cannot be written; nothing when all may be written.
std::optional<std::string> WriteProblem(const catalogue::MapCatalogue& maps, std::vector<std::string> reads,
                                        std::vector<std::string> writes) {
  for (std::string& picture : catalogue::PicturesOf(maps)) reads.push_back(std::move(picture));
  writes.erase(std::remove(writes.begin(), writes.end(), std::string()), writes.end());
  return OutputProblem({std::move(reads), std::move(writes)});
}

constexpr const char* WarpCancelledLine = "Warp cancelled: no file was written and the map is as it was";

// What a warp needs, copied from the window, and what it leaves for the window.
struct WarpJob {
  catalogue::MapCatalogue catalogue;
  int index = 0;
  georef::WarpSettings settings;
  RecordingMessageSink messages;  // shown on the window's thread, in order, when the job ends
  image::ImageHost host;          // decodes the picture when it cannot be read by rows
  bool warped = false;
};

// The bar from 0, shown until the job ends (EndJob hides it).
void ShowFromZero(Progress& progress) {
  progress.progressPercent = 0;
  progress.progressVisible = true;
  progress.UpdateProgress();
}

void WarpOnWorker(WarpJob& job, Progress& progress) {
  ShowFromZero(progress);
  // A picture that must be decoded whole fills the bar's first half; the warp goes on from there.
  ProgressRun run(progress);
  Progress decode = run.Phase(0, 50), warp = run.Onward(100);
  job.host.messages = &job.messages;
  job.host.progress = CancellableLoadStages(decode);
  const std::string target = job.settings.target;
  job.warped = georef::WarpMapNorthUp(
      job.catalogue, job.index, job.host, job.messages, [target](const std::string&) { return target; },
      &warp, false, job.settings);
  job.host.progress = nullptr;
  job.host.workingBitmap.reset();
  // A decode stopped by the cancel ends the warp as a cancel; a written picture is kept.
  if (!job.warped) progress.CheckCancel();
}

constexpr const char* ImportCancelledLine = "Import cancelled: no file was written and no map was added";

// The job line of an import cancelled after `kept` maps were added.
std::string ImportCancelledLineKeeping(int kept) {
  if (kept <= 0) return ImportCancelledLine;
  return "Import cancelled: " + std::to_string(kept) +
         (kept == 1 ? " map imported before the cancel was kept"
                    : " maps imported before the cancel were kept") +
         "; nothing of the rest was written";
}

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

// What an import needs, copied from the window, and what it leaves for the window.
struct ImportJob {
  catalogue::MapCatalogue catalogue;
  std::vector<ImportFile> files;
  RecordingMessageSink messages;  // shown on the window's thread, in order, when the job ends
  image::ImageHost host;
  std::vector<std::string> fits;                      // the GCP pictures' fits, said when the job has ended
  std::function<void(const std::string&)> importing;  // told on the worker before each file
};

void ImportOnWorker(ImportJob& job, Progress& progress) {
  ShowFromZero(progress);
  // The maps' sizes from the files' headers: the window decodes the pictures when it adds them.
  job.catalogue.imageSize = georef::PictureSize;
  job.host.messages = &job.messages;
  ProgressRun run(progress);
  const int32_t count = int32_t(job.files.size());
  for (int32_t k = 0; k < count; ++k) {
    ImportFile& file = job.files[size_t(k)];
    if (job.importing) job.importing(file.path);
    Progress bar = run.Phase(100 * k / count, 100 * (k + 1) / count);  // the files one after another
    const bool full = job.catalogue.mapCount >= catalogue::MaxMaps;
    georef::WarpSettings settings;
    settings.target = file.target;
    settings.bands = file.bands;
    settings.transform = file.transform;
    std::optional<georef::GcpFit> fit;
    const int before = job.catalogue.mapCount;
    // A file not asked about before the job replaces nothing.
    file.added = georef::ImportGeoreferencedImage(job.catalogue, job.host, job.messages, file.path,
                                                  georef::ChooseTargetFn(), &bar, settings, &fit);
    if (fit && job.catalogue.mapCount > before)
      if (std::string line = GcpFitLine(job.catalogue.Name(before), *fit); !line.empty())
        job.fits.push_back(std::move(line));
    if (full) break;  // said once
    progress.CheckCancel();
  }
}

// The pictures a sheet across longitude 180 becomes, beside the north-up picture's name.
std::array<std::string, 2> HalfTargets(const std::string& target) {
  return {georef::HalfPath(target, georef::SideOf180(0)), georef::HalfPath(target, georef::SideOf180(1))};
}

// Each half's picture that exists already is replaced only when the user says so (should the sheet lie
// across longitude 180); false when the user skips the file.
bool AskReplaceHalves(ui::ChoiceQuestion& question, const std::string& file, ImportFile& planned) {
  for (const std::string& half : HalfTargets(planned.target)) {
    if (!FileExists(half)) continue;
    const std::optional<size_t> answer =
        question.Ask("Import Georeferenced Image(s)",
                     half + " exists already. If " + FileNamePart(file) +
                         " lies across longitude 180, its import replaces it.",
                     {"Replace it", "Skip " + FileNamePart(file)}, 1);
    if (answer != size_t(0)) return false;
    planned.replaced.push_back(half);
  }
  return true;
}

// The name an existing picture is kept under while a job may replace it.
std::string KeptAside(const std::string& path) {
  const std::string folder = FolderPart(path);
  return (folder.empty()  ? std::string(".")
          : folder == "/" ? std::string()
                          : folder) +
         "/." + FileNamePart(path) + ".karovel-kept";
}

// The pictures the import may replace, kept aside (a second link, else a copy) before its job.
void KeepReplaced(const std::vector<ImportFile>& files) {
  std::error_code ignored;
  for (const ImportFile& f : files)
    for (const std::string& old : f.replaced) {
      const std::string aside = KeptAside(old);
      std::filesystem::remove(aside, ignored);
      if (::link(old.c_str(), aside.c_str()) != 0)
        std::filesystem::copy_file(old, aside, std::filesystem::copy_options::overwrite_existing, ignored);
    }
}

// After the job: a file whose maps stay keeps what it wrote; for any other, the pictures it wrote anew
// go and the ones it replaced come back.
void SettleImportFiles(const ImportJob& job, bool keepAdded) {
  for (const ImportFile& f : job.files) {
    const bool kept = keepAdded && f.added;
    for (const std::string& old : f.replaced) {
      const std::string aside = KeptAside(old);
      if (!kept && FileExists(aside)) ::rename(aside.c_str(), old.c_str());
      ::unlink(aside.c_str());  // also where the rename found both names on one file
    }
    if (kept || f.target.empty()) continue;
    for (const std::string& written : {f.target, HalfTargets(f.target)[0], HalfTargets(f.target)[1]})
      if (std::find(f.replaced.begin(), f.replaced.end(), written) == f.replaced.end())
        ::unlink(written.c_str());
  }
}

// The files' checks and the targets' questions, before the job; the files that go on.
// What the plan asks with: the transform and bands questions, the last bands chosen, the save dialog for
// targets.
struct ImportAsks {
  ui::ChoiceQuestion& transformQuestion;
  ui::BandQuestion& bandQuestion;
  ui::Bands& lastBands;
  ui::FileDialog& saveDialog;
};

std::vector<ImportFile> PlanImports(const MapDocument& document, MessageSink& messages, ImportAsks asks,
                                    const std::vector<std::string>& files) {
  std::vector<ImportFile> planned;
  for (const std::string& file : files) {
    if (document.catalogue.mapCount + int(planned.size()) >= catalogue::MaxMaps) {
      planned.push_back({file,
                         std::string(),
                         false,
                         std::nullopt,
                         georef::GcpTransform::Auto,
                         {}});  // the job says the catalogue is full
      break;
    }
    georef::WarpSettings settings;
    if (const int gcps = georef::PlacingGcpCount(file); gcps > 0) {
      const std::optional<georef::GcpTransform> transform =
          AskGcpTransform(asks.transformQuestion, FileNamePart(file), gcps);
      if (!transform) continue;
      settings.transform = *transform;
    }
    const std::optional<std::string> target = georef::PlanGeoreferencedImport(file, messages, settings);
    if (!target) continue;
    std::optional<ui::Bands> bands;
    if (const int count = georef::MultibandCount(file); count > 0) {
      bands = asks.bandQuestion.Ask(FileNamePart(file), count, ui::OfferedBands(asks.lastBands, count));
      if (!bands) continue;
      asks.lastBands = *bands;
    }
    const std::string chosen =
        target->empty() ? std::string() : ChooseNorthUpTarget(asks.saveDialog, *target);
    if (!target->empty() && chosen.empty()) continue;
    if (!chosen.empty()) {
      const auto [west, east] = HalfTargets(chosen);
      const auto problem =
          WriteProblem(document.catalogue, georef::GeoreferencedSourceFiles(file), {chosen, west, east});
      if (problem) {
        messages.Show(*problem, "Error");
        continue;
      }
    }
    ImportFile one{file, chosen, !chosen.empty() && FileExists(chosen), bands, settings.transform, {}};
    if (one.targetExisted) one.replaced.push_back(chosen);
    if (!chosen.empty() && !AskReplaceHalves(asks.transformQuestion, file, one)) continue;
    planned.push_back(std::move(one));
  }
  return planned;
}

// The UTM zone holding the middle of the active points (or of all filled ones); "" without any.
std::string PointsUtmZone(
    const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points) {
  double lon = 0, lat = 0;
  int n = 0;
  for (const catalogue::ReferencePoint& p : points)
    if (p.active && (p.latitude != 0 || p.longitude != 0)) lon += p.longitude, lat += p.latitude, ++n;
  return n > 0 ? georef::UtmZoneCode(lon / n, lat / n) : std::string();
}

// Typed in either decimal separator; nothing for any other text.
std::optional<double> TypedNumber(const QString& text) {
  bool ok = false;
  const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

#endif

}  // namespace

#ifdef KAROVEL_HAS_GDAL
// One file through Import Georeferenced Image(s)'s questions and job, while the command that met it
// (Import Map(s), Import Image(s), a drop) goes on when then follows.
void TForm1::ImportGeoreferencedFile(const std::string& file, MessageSink& sink, const ImportThen& then) {
  auto job = std::make_shared<ImportJob>();
  job->files =
      PlanImports(document, messages, {*transformQuestion, *bandQuestion, lastBands, SaveDialog1}, {file});
  if (job->files.empty()) return then(true);
  job->catalogue = WorkerCopy(document.catalogue);
  job->importing = importingFile;
  KeepReplaced(job->files);
  const int before = document.catalogue.mapCount;
  StartJob([job](Progress& p) { ImportOnWorker(*job, p); },
           [this, job, before, &sink, then](const ui::JobEnd& end) {
             job->messages.ShowOn(sink);
             const bool completed = EndJob(end, ImportCancelledLine);
             SettleImportFiles(*job, completed);
             if (!completed) return then(!end.cancelled);
             document.JoinMaps(job->catalogue, before, sink);
             ShowGcpFits(job->fits, sink);
             then(true);
           });
}
#endif

void TForm1::CreateGeorefCommands() {
#ifdef KAROVEL_HAS_GDAL
  WarpNorthUp1 = new QAction(QStringLiteral("&Warp Selected Map North-Up"), this);
  WarpNorthUp1->setObjectName(QStringLiteral("WarpNorthUp1"));
  ImportGeoreferenced1 = new QAction(QStringLiteral("Import &Georeferenced Image(s)"), this);
  ImportGeoreferenced1->setObjectName(QStringLiteral("ImportGeoreferenced1"));
  GridCoordinates1 = new QAction(QStringLiteral("Grid &Coordinates..."), this);
  GridCoordinates1->setObjectName(QStringLiteral("GridCoordinates1"));
  I1->addAction(WarpNorthUp1);
  I1->addAction(ImportGeoreferenced1);
  I1->addAction(GridCoordinates1);
  connect(WarpNorthUp1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::WarpNorthUp1Click));
  connect(ImportGeoreferenced1, &QAction::triggered, this,
          WaitingCommandSlot(&TForm1::ImportGeoreferenced1Click));
  connect(GridCoordinates1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::GridCoordinates1Click));
  // Find Grid Crossings after it: the command and its state live in app/grid_crossings.h.
  auto* crossings = new GridCrossingsTool(
      {document, messages, *points, *view, OpenDialog1, SaveDialog1, this, *jobs,
       [this](ui::JobRunner::Work work, ui::JobRunner::Done done) {
         StartJob(std::move(work), std::move(done));
       },
       [this](const ui::JobEnd& end, const std::string& line) { return EndJob(end, line); }},
      this);
  I1->addAction(crossings->FindAction());
  connect(crossings->FindAction(), &QAction::triggered, this, [this, crossings] {
    Command([this] { points->FinishTyping(); });
    WhenIdle([crossings] { crossings->Find(); });
  });
  auto question = std::make_unique<ui::QtSystemQuestion>(this);
  question->search = DatabaseSystemSearch();
  ownSystemQuestion_ = std::move(question);
  systemQuestion = ownSystemQuestion_.get();
  ownBandQuestion_ = std::make_unique<ui::QtBandQuestion>(this);
  bandQuestion = ownBandQuestion_.get();
  ownTransformQuestion = std::make_unique<ui::QtChoiceQuestion>(this);
  transformQuestion = ownTransformQuestion.get();
  // The systems last chosen are offered again in the next run.
  lastSystemChoice = ReadUserSetting(LastSystemKey);
  lastGridSystem = ReadUserSetting(LastGridSystemKey);
#endif
}

void TForm1::ImportGeoreferencedOzi(const std::string& file, const std::string& cause, MessageSink& sink,
                                    ImportThen then) {
#ifdef KAROVEL_HAS_GDAL
  // The file's corner lines would place it elsewhere than its Point lines: the user is told which win.
  if (mapfiles::CornersMissPointLines(cause))
    sink.Show(mapfiles::NeedsGeoreferencedImportMessage(
                  file, cause, "it is placed by its Point lines through the georeferenced import"),
              "Warning");
  ImportGeoreferencedFile(file, sink, then);
#else
  sink.Show(
      mapfiles::NeedsGeoreferencedImportMessage(file, cause, "this build has no GDAL to import it with"),
      "Error");
  then(true);
#endif
}

bool TForm1::ImportIfGeoreferenced(const std::string& file, MessageSink& sink, ImportThen then) {
#ifdef KAROVEL_HAS_GDAL
  if (!georef::IsGeoreferenced(file)) return false;
  ImportGeoreferencedFile(file, sink, then);
  return true;
#else
  (void)file;
  (void)sink;
  (void)then;
  return false;
#endif
}

#ifdef KAROVEL_HAS_GDAL
void TForm1::WarpNorthUp1Click() {
  mapList->EndRename();
  const int row = mapList->Row();
  if (!document.catalogue.HasMap(row)) return;
  // A map the warp refuses for its points is refused without the question.
  const auto& points = document.catalogue.points[size_t(row - 1)];
  georef::WarpSettings settings;
  if (georef::ActivePointCount(points) >= georef::MinWarpPoints) {
    // The map's own system first, else the last one chosen.
    const std::string system = document.catalogue.entries[size_t(row - 1)].system;
    const std::optional<std::string> choice = systemQuestion->Ask(
        ui::SystemChoices(system.empty() ? lastSystemChoice : system, PointsUtmZone(points)),
        ReadableSystemCheck(document.catalogue.Name(row - 1), messages));
    if (!choice) return;
    lastSystemChoice = *choice;
    WriteUserSetting(LastSystemKey, lastSystemChoice);
    settings.crs = ui::SystemOfChoice(*choice);
    document.SetSystem(row - 1, settings.crs.empty() ? std::string() : *choice);
  }
  settings.splitAt180 = true;
  const int pictures = georef::WarpedPictureCount(document.catalogue, row - 1, messages, settings);
  if (pictures == 0 ||
      !ChooseWarpTargets(SaveDialog1, document.catalogue.ImagePath(row - 1), pictures, settings))
    return;
  std::vector<std::string> writes(settings.halfTargets.begin(), settings.halfTargets.end());
  writes.push_back(settings.target);
  if (const auto problem = WriteProblem(document.catalogue, {}, writes)) {
    messages.Show(*problem, "Error");
    return;
  }
  auto job = std::make_shared<WarpJob>();
  job->catalogue = WorkerCopy(document.catalogue);
  job->index = row - 1;
  job->settings = settings;
  const int mapsBefore = document.catalogue.mapCount;
  StartJob([job](Progress& p) { WarpOnWorker(*job, p); },
           [this, job, row, mapsBefore](const ui::JobEnd& end) {
             job->messages.ShowOn(messages);
             if (!EndJob(end, WarpCancelledLine) || !job->warped || !document.catalogue.HasMap(row)) return;
             document.TakeWarped(row - 1, job->catalogue, mapsBefore);
             // The map now shows its north-up picture.
             mapList->ShowRow(row);
           });
}

void TForm1::ImportGeoreferenced1Click() {
  mapList->EndRename();
  OpenDialog1.filter = georef::GeoreferencedFileFilter();
  const auto importing = mapList->HoldLoads();
  if (!OpenDialog1.Execute()) return;
  mapList->SetRow(document.catalogue.mapCount + 1);
  auto job = std::make_shared<ImportJob>();
  job->files = PlanImports(document, messages, {*transformQuestion, *bandQuestion, lastBands, SaveDialog1},
                           OpenDialog1.files);
  job->catalogue = WorkerCopy(document.catalogue);
  job->importing = importingFile;
  KeepReplaced(job->files);
  const int before = document.catalogue.mapCount;
  StartJob([job](Progress& p) { ImportOnWorker(*job, p); },
           [this, job, before](const ui::JobEnd& end) {
             const auto importing = mapList->HoldLoads();
             job->messages.ShowOn(messages);
             // A cancel keeps the maps of the files imported before it; a failure keeps none.
             const int added = job->catalogue.mapCount - before;
             const bool keep = EndJob(end, ImportCancelledLineKeeping(added)) || end.cancelled;
             SettleImportFiles(*job, keep);
             if (!keep) return;
             document.JoinMaps(job->catalogue, before, messages);
             ShowGcpFits(job->fits, messages);
             mapList->ShowCurrentRow();
           });
}

void TForm1::GridCoordinates1Click() {
  catalogue::ReferencePoint* p = points->CurrentReferencePoint();
  if (!p) {
    messages.Show("Grid coordinates fill a point of a map: select a map first", "Error");
    return;
  }
  const std::string utm =
      (p->latitude != 0 || p->longitude != 0)
          ? georef::UtmZoneCode(p->longitude, p->latitude)
          : PointsUtmZone(document.catalogue.points[size_t(document.catalogue.selectedMap)]);
  // The map's own system first (when it is one other than latitude/longitude), the last one used next.
  const std::string mapSystem = document.catalogue.entries[size_t(document.catalogue.selectedMap)].system;
  std::vector<std::string> systems;
  for (const std::string& s : {mapSystem, lastGridSystem, ui::UtmChoice(utm)})
    if (!s.empty() && std::find(systems.begin(), systems.end(), s) == systems.end()) systems.push_back(s);
  GridCoordinatesDialog dialog(this, systems);
  // What cannot be read is said, and the dialog opens again with what was typed.
  std::string choice, error;
  double lon = 0, lat = 0;
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return;
    choice = dialog.system->currentText().trimmed().toStdString();
    const std::optional<double> easting = TypedNumber(dialog.easting->text());
    const std::optional<double> northing = TypedNumber(dialog.northing->text());
    if (!easting || !northing)
      messages.Show("Grid coordinates: the easting and the northing must be numbers (as 512000 and 5371500)",
                    "Error");
    else if (!georef::GridToLonLat(ui::SystemOfChoice(choice), *easting, *northing, lon, lat, error))
      messages.Show("Grid coordinates: " + error, "Error");
    else
      break;
  }
  lastGridSystem = choice;
  WriteUserSetting(LastGridSystemKey, lastGridSystem);
  if (!ui::SystemOfChoice(choice).empty()) document.SetSystem(document.catalogue.selectedMap, choice);
  p->latitude = lat, p->longitude = lon;
  p->latitudeSixtyTyped = p->longitudeSixtyTyped = false;
  points->ShowPointQuietly(document.catalogue.selectedMap, points->CurrentPoint());
}
#endif

}  // namespace karovel::app
