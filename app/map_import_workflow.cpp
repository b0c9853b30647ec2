#include "app/map_import_workflow.h"

#include "mapfiles/load_map_files.h"

namespace karovel::app {

void FullOnceSink::Show(const std::string& text, const std::string& caption) {
  if (text == catalogue::CatalogueFullMessage) {
    if (full) return;
    full = true;
  }
  target_.Show(text, caption);
}

void ReadMapFileOnWorker(MapFileJob& job, Progress& progress) {
  job.host.messages = &job.messages;
  job.host.progress = CancellableLoadStages(progress);
  const int before = job.catalogue.mapCount;
  mapfiles::LoadMapFiles(
      job.catalogue, job.host, job.messages, {job.file},
      [&job](const std::string& file, const std::string& cause) { job.georeferenced.emplace(file, cause); });
  if (job.catalogue.mapCount > before && job.host.family && job.host.workingBitmap)
    job.copies = ui::CopiesForView(*job.host.workingBitmap, job.viewWidth, job.viewHeight);
  // A load stopped by the cancel ends the file there; the maps read before it are kept.
  if (image::LoadCancelled(job.host)) progress.CheckCancel();
}

}  // namespace karovel::app
