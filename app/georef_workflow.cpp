#include "app/georef_workflow.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/gcp_transform_choice.h"
#include "app/workflow.h"
#include "base/file_io.h"
#include "base/progress_run.h"
#include "base/same_file.h"
#include "georef/affine_fit.h"
#include "georef/coordinate_system.h"
#include "georef/import_georeferenced.h"
#include "georef/map_limits.h"
#include "ui/system_question.h"

namespace karovel::app {

namespace {

bool FolderWritable(const std::string& path) {
  const std::string folder = FolderPart(path);
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// The files a warp writes, asked before its job: one, or for a map split at longitude 180 one on each
// side of the line; false when the user declined.
bool ChooseWarpTargets(const ChooseTarget& choose, const std::string& picture, int count,
                       georef::WarpSettings& settings) {
  const std::string path = georef::NorthUpPath(picture, settings.outDir);
  if (count == 1) {
    settings.target = choose(path);
    return !settings.target.empty();
  }
  for (size_t k = 0; k < settings.halfTargets.size(); ++k) {
    settings.halfTargets[k] = choose(georef::HalfPath(path, georef::SideOf180(k)));
    if (settings.halfTargets[k].empty()) return false;
  }
  return true;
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

std::vector<ImportFile> PlanImports(const catalogue::MapCatalogue& catalogue, MessageSink& messages,
                                    const ImportAsks& asks, const std::vector<std::string>& files) {
  std::vector<ImportFile> planned;
  for (const std::string& file : files) {
    if (catalogue.mapCount + int(planned.size()) >= catalogue::MaxMaps) {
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
    const std::string chosen = target->empty() ? std::string() : asks.chooseTarget(*target);
    if (!target->empty() && chosen.empty()) continue;
    if (!chosen.empty()) {
      const auto [west, east] = HalfTargets(chosen);
      const auto problem =
          WriteProblem(catalogue, georef::GeoreferencedSourceFiles(file), {chosen, west, east});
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

}  // namespace

std::string ChooseNorthUpTarget(ui::FileDialog& dialog, const std::string& target, const std::string& home) {
  const bool writable = FolderWritable(target);
  if (writable && !FileExists(target)) return target;
  dialog.filter = GeoTiffFilter;
  dialog.defaultExtension = GeoTiffDefaultExtension;
  dialog.fileName = writable ? target : FileNamePart(target);
  dialog.initialDir = writable ? FolderPart(target) : home;
  if (!dialog.Execute()) return std::string();
  return ui::WithSaveExtension(dialog.fileName, dialog.defaultExtension);
}

std::vector<std::string> GridSystems(const catalogue::MapCatalogue& maps, const catalogue::ReferencePoint& p,
                                     const std::string& last) {
  const std::string utm = (p.latitude != 0 || p.longitude != 0)
                              ? georef::UtmZoneCode(p.longitude, p.latitude)
                              : PointsUtmZone(maps.points[size_t(maps.selectedMap)]);
  const std::string mapSystem = maps.entries[size_t(maps.selectedMap)].system;
  std::vector<std::string> systems;
  for (const std::string& s : {mapSystem, last, ui::UtmChoice(utm)})
    if (!s.empty() && std::find(systems.begin(), systems.end(), s) == systems.end()) systems.push_back(s);
  return systems;
}

std::optional<std::string> WriteProblem(const catalogue::MapCatalogue& maps, std::vector<std::string> reads,
                                        std::vector<std::string> writes) {
  for (std::string& picture : catalogue::PicturesOf(maps)) reads.push_back(std::move(picture));
  writes.erase(std::remove(writes.begin(), writes.end(), std::string()), writes.end());
  return OutputProblem({std::move(reads), std::move(writes)});
}

std::string PointsUtmZone(
    const std::array<catalogue::ReferencePoint, catalogue::MaxReferencePoints>& points) {
  double lon = 0, lat = 0;
  int n = 0;
  for (const catalogue::ReferencePoint& p : points)
    if (p.active && (p.latitude != 0 || p.longitude != 0)) lon += p.longitude, lat += p.latitude, ++n;
  return n > 0 ? georef::UtmZoneCode(lon / n, lat / n) : std::string();
}

std::shared_ptr<WarpJob> PlanWarp(const catalogue::MapCatalogue& catalogue, int index,
                                  georef::WarpSettings settings, const ChooseTarget& choose,
                                  MessageSink& messages) {
  settings.splitAt180 = true;
  const int pictures = georef::WarpedPictureCount(catalogue, index, messages, settings);
  if (pictures == 0 || !ChooseWarpTargets(choose, catalogue.ImagePath(index), pictures, settings))
    return nullptr;
  std::vector<std::string> writes(settings.halfTargets.begin(), settings.halfTargets.end());
  writes.push_back(settings.target);
  if (const auto problem = WriteProblem(catalogue, {}, writes)) {
    messages.Show(*problem, "Error");
    return nullptr;
  }
  auto job = std::make_shared<WarpJob>();
  job->catalogue = WorkerCopy(catalogue);
  job->index = index;
  job->settings = settings;
  return job;
}

void WarpOnWorker(WarpJob& job, Progress& progress) {
  ShowFromZero(progress);
  // A picture that must be decoded whole fills the bar's first half; the warp goes on from there.
  ProgressRun run(progress);
  Progress decode = run.Phase(0, 50), warp = run.Onward(100);
  job.host.messages = &job.messages;
  job.host.progress = CancellableLoadStages(decode);
  const std::string target = job.settings.target;
  const georef::WarpRequest request{.settings = job.settings,
                                    .chooseTarget = [target](const std::string&) { return target; },
                                    .progress = &warp};
  job.warped = georef::WarpMapNorthUp(job.catalogue, job.index, job.host, job.messages, request);
  job.host.progress = nullptr;
  job.host.workingBitmap.reset();
  // A decode stopped by the cancel ends the warp as a cancel; a written picture is kept.
  if (!job.warped) progress.CheckCancel();
}

std::string ImportCancelledLineKeeping(int kept) {
  if (kept <= 0) return ImportCancelledLine;
  return "Import cancelled: " + std::to_string(kept) +
         (kept == 1 ? " map imported before the cancel was kept"
                    : " maps imported before the cancel were kept") +
         "; nothing of the rest was written";
}

std::shared_ptr<ImportJob> PlanImport(const catalogue::MapCatalogue& catalogue, MessageSink& messages,
                                      const ImportAsks& asks, const std::vector<std::string>& files) {
  auto job = std::make_shared<ImportJob>();
  job->files = PlanImports(catalogue, messages, asks, files);
  job->catalogue = WorkerCopy(catalogue);
  KeepReplaced(job->files);
  return job;
}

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
    std::optional<georef::GcpFit> fit;
    // A file not asked about before the job replaces nothing: no chooseTarget.
    georef::ImportRequest request;
    request.settings.target = file.target;
    request.settings.bands = file.bands;
    request.settings.transform = file.transform;
    request.progress = &bar;
    request.gcpFit = &fit;
    const int before = job.catalogue.mapCount;
    file.added = georef::ImportGeoreferencedImage(job.catalogue, job.host, job.messages, file.path, request);
    if (fit && job.catalogue.mapCount > before)
      if (std::string line = GcpFitLine(job.catalogue.Name(before), *fit); !line.empty())
        job.fits.push_back(std::move(line));
    if (full) break;  // said once
    progress.CheckCancel();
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

}  // namespace karovel::app
