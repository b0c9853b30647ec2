// File > Map's georeferencing commands (GDAL builds only).
#include "app/tform1.h"
#include "base/file_io.h"
#include "base/progress_run.h"
#include "mapfiles/map_file.h"
#include "mapfiles/ozi_import.h"
#ifdef KAROVEL_HAS_GDAL
#include <unistd.h>

#include <QDir>
#include <cmath>

#include "app/grid_coordinates_dialog.h"
#include "app/system_names.h"
#include "app/user_settings.h"
#include "georef/affine_fit.h"
#include "georef/coordinate_system.h"
#include "georef/import_georeferenced.h"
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
std::string ChooseNorthUpTarget(TForm1& form, const std::string& target) {
  const bool writable = FolderWritable(target);
  if (writable && !FileExists(target)) return target;
  ui::FileDialog& dialog = form.SaveDialog1;
  dialog.filter = GeoTiffFilter;
  dialog.defaultExtension = GeoTiffDefaultExtension;
  dialog.fileName = writable ? target : FileNamePart(target);
  dialog.initialDir = writable ? FolderPart(target) : QDir::homePath().toStdString();
  if (!dialog.Execute()) return std::string();
  return ui::WithSaveExtension(dialog.fileName, dialog.defaultExtension);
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

// The warped map's picture, size, calibration and points, from the job's copy.
void TakeWarpedMap(catalogue::MapCatalogue& to, const catalogue::MapCatalogue& from, int i) {
  to.entries[size_t(i)] = from.entries[size_t(i)];
  to.points[size_t(i)] = from.points[size_t(i)];
  to.SetPicture(i, from.ImagePath(i), from.entries[size_t(i)].imageWidth,
                from.entries[size_t(i)].imageHeight);
  to.SetMarkedCalibrated(i, true);
}

constexpr const char* ImportCancelledLine = "Import cancelled: no file was written and no map was added";

// One file to import, the north-up picture chosen for it ("": used as it is, or not planned) and the
// bands chosen for its colours (nothing: the import's own).
struct ImportFile {
  std::string path, target;
  bool targetExisted = false;
  std::optional<ui::Bands> bands;
};

// What an import needs, copied from the window, and what it leaves for the window.
struct ImportJob {
  catalogue::MapCatalogue catalogue;
  std::vector<ImportFile> files;
  RecordingMessageSink messages;  // shown on the window's thread, in order, when the job ends
  image::ImageHost host;
};

void ImportOnWorker(ImportJob& job, Progress& progress) {
  ShowFromZero(progress);
  // The maps' sizes from the files' headers: the window decodes the pictures when it adds them.
  job.catalogue.imageSize = georef::PictureSize;
  job.host.messages = &job.messages;
  ProgressRun run(progress);
  const int32_t count = int32_t(job.files.size());
  for (int32_t k = 0; k < count; ++k) {
    const ImportFile& file = job.files[size_t(k)];
    Progress bar = run.Phase(100 * k / count, 100 * (k + 1) / count);  // the files one after another
    const bool full = job.catalogue.mapCount >= catalogue::MaxMaps;
    georef::WarpSettings settings;
    settings.target = file.target;
    settings.bands = file.bands;
    // A file not asked about before the job replaces nothing.
    georef::ImportGeoreferencedImage(job.catalogue, job.host, job.messages, file.path,
                                     georef::ChooseTargetFn(), &bar, settings);
    if (full) break;  // said once
    progress.CheckCancel();
  }
}

// The files' checks and the targets' questions, before the job; the files that go on.
std::vector<ImportFile> PlanImports(TForm1& form, const std::vector<std::string>& files) {
  std::vector<ImportFile> planned;
  for (const std::string& file : files) {
    if (form.document.catalogue.mapCount + int(planned.size()) >= catalogue::MaxMaps) {
      planned.push_back({file, std::string(), false, std::nullopt});  // the job says the catalogue is full
      break;
    }
    const std::optional<std::string> target = georef::PlanGeoreferencedImport(file, form.messages);
    if (!target) continue;
    std::optional<ui::Bands> bands;
    if (const int count = georef::MultibandCount(file); count > 0) {
      bands = form.bandQuestion->Ask(FileNamePart(file), count, ui::OfferedBands(form.lastBands, count));
      if (!bands) continue;
      form.lastBands = *bands;
    }
    const std::string chosen = target->empty() ? std::string() : ChooseNorthUpTarget(form, *target);
    if (!target->empty() && chosen.empty()) continue;
    planned.push_back({file, chosen, !chosen.empty() && FileExists(chosen), bands});
  }
  return planned;
}

// The north-up pictures a cancelled or failed import wrote anew (not the ones it replaced on request).
void RemoveWrittenTargets(const ImportJob& job, int before) {
  for (int i = before; i < job.catalogue.mapCount; ++i)
    for (const ImportFile& f : job.files)
      if (!f.target.empty() && !f.targetExisted && f.target == job.catalogue.ImagePath(i))
        ::unlink(f.target.c_str());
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

// One file through Import Georeferenced Image(s)'s questions and job, while the command that met it
// (Import Map(s), Import Image(s), a drop) goes on when then follows.
void ImportGeoreferencedFile(TForm1& form, const std::string& file, MessageSink& sink,
                             const TForm1::ImportThen& then) {
  auto job = std::make_shared<ImportJob>();
  job->files = PlanImports(form, {file});
  if (job->files.empty()) return then(true);
  job->catalogue = WorkerCopy(form.document.catalogue);
  const int before = form.document.catalogue.mapCount;
  form.StartJob([job](Progress& p) { ImportOnWorker(*job, p); },
                [&form, job, before, &sink, then](const ui::JobEnd& end) {
                  job->messages.ShowOn(sink);
                  if (!form.EndJob(end, ImportCancelledLine)) {
                    RemoveWrittenTargets(*job, before);
                    return then(!end.cancelled);
                  }
                  form.document.JoinMaps(job->catalogue, before, sink);
                  then(true);
                });
}
#endif

}  // namespace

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
  auto question = std::make_unique<ui::QtSystemQuestion>(this);
  question->search = DatabaseSystemSearch();
  ownSystemQuestion_ = std::move(question);
  systemQuestion = ownSystemQuestion_.get();
  ownBandQuestion_ = std::make_unique<ui::QtBandQuestion>(this);
  bandQuestion = ownBandQuestion_.get();
  // The systems last chosen are offered again in the next run.
  lastSystemChoice = ReadUserSetting(LastSystemKey);
  lastGridSystem = ReadUserSetting(LastGridSystemKey);
#endif
}

void TForm1::ImportGeoreferencedOzi(const std::string& file, const std::string& cause, MessageSink& sink,
                                    ImportThen then) {
#ifdef KAROVEL_HAS_GDAL
  (void)cause;
  ImportGeoreferencedFile(*this, file, sink, then);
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
  ImportGeoreferencedFile(*this, file, sink, then);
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
  CommitNameEditor();
  StringGrid1->SetRowSelect(true);
  const int row = StringGrid1->Row();
  if (!document.catalogue.HasMap(row)) return;
  // A map the warp refuses for its points is refused without the question.
  const auto& points = document.catalogue.points[size_t(row - 1)];
  georef::WarpSettings settings;
  if (georef::ActivePointCount(points) >= georef::MinWarpPoints) {
    // The map's own system first, else the last one chosen.
    std::string& system = document.catalogue.entries[size_t(row - 1)].system;
    const std::optional<std::string> choice = systemQuestion->Ask(
        ui::SystemChoices(system.empty() ? lastSystemChoice : system, PointsUtmZone(points)),
        ReadableSystemCheck(document.catalogue.Name(row - 1), messages));
    if (!choice) return;
    lastSystemChoice = *choice;
    WriteUserSetting(LastSystemKey, lastSystemChoice);
    settings.crs = ui::SystemOfChoice(*choice);
    system = settings.crs.empty() ? std::string() : *choice;
  }
  if (!georef::CanWarpMap(document.catalogue, row - 1, messages, settings)) return;
  settings.target =
      ChooseNorthUpTarget(*this, georef::NorthUpPath(document.catalogue.ImagePath(row - 1), settings.outDir));
  if (settings.target.empty()) return;
  auto job = std::make_shared<WarpJob>();
  job->catalogue = WorkerCopy(document.catalogue);
  job->index = row - 1;
  job->settings = settings;
  StartJob([job](Progress& p) { WarpOnWorker(*job, p); },
           [this, job, row](const ui::JobEnd& end) {
             job->messages.ShowOn(messages);
             if (!EndJob(end, WarpCancelledLine) || !job->warped || !document.catalogue.HasMap(row)) return;
             // The warp is one step of the map's history: Undo takes it back to the scan and its points.
             const int map = row - 1;
             const catalogue::MapPoints before = document.catalogue.points[size_t(map)];
             const catalogue::MapState scan{document.catalogue.entries[size_t(map)],
                                            document.catalogue.ImagePath(map)};
             TakeWarpedMap(document.catalogue, job->catalogue, map);
             document.pointHistory.CommitWarp(map, before, scan, document.catalogue.points[size_t(map)],
                                              document.catalogue.ImagePath(map));
             // The map now shows its north-up picture.
             ShowMapRow(row);
           });
}

void TForm1::ImportGeoreferenced1Click() {
  CommitNameEditor();
  StringGrid1->SetRowSelect(true);
  OpenDialog1.filter = georef::GeoreferencedFileFilter();
  RowSelectLoadsOff importing(rowLoadsHeld, rowSelectLoads);
  if (!OpenDialog1.Execute()) return;
  StringGrid1->SetRow(document.catalogue.mapCount + 1);
  auto job = std::make_shared<ImportJob>();
  job->files = PlanImports(*this, OpenDialog1.files);
  job->catalogue = WorkerCopy(document.catalogue);
  const int before = document.catalogue.mapCount;
  StartJob([job](Progress& p) { ImportOnWorker(*job, p); },
           [this, job, before](const ui::JobEnd& end) {
             RowSelectLoadsOff importing(rowLoadsHeld, rowSelectLoads);
             job->messages.ShowOn(messages);
             if (!EndJob(end, ImportCancelledLine)) {
               RemoveWrittenTargets(*job, before);
               return;
             }
             document.JoinMaps(job->catalogue, before, messages);
             ShowImportedRow();
           });
}

void TForm1::GridCoordinates1Click() {
  catalogue::ReferencePoint* p = CurrentReferencePoint();
  if (!p) {
    messages.Show("Grid coordinates fill a point of a map: select a map first", "Error");
    return;
  }
  const std::string utm =
      (p->latitude != 0 || p->longitude != 0)
          ? georef::UtmZoneCode(p->longitude, p->latitude)
          : PointsUtmZone(document.catalogue.points[size_t(document.catalogue.selectedMap)]);
  // The map's own system first (when it is one other than latitude/longitude), the last one used next.
  std::string& mapSystem = document.catalogue.entries[size_t(document.catalogue.selectedMap)].system;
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
  if (!ui::SystemOfChoice(choice).empty()) mapSystem = choice;
  p->latitude = lat, p->longitude = lon;
  p->latitudeSixtyTyped = p->longitudeSixtyTyped = false;
  fillingEditors = true;
  ShowReferencePoint(document.catalogue.selectedMap, CurrentPoint());
  fillingEditors = false;
}
#endif

}  // namespace karovel::app
