/*
 * Runs the import commands by cutting the chosen files into runs of one kind and reading each run
 * one file at a time. A shared Run record is captured by every job's end callback, so the next
 * file starts only when the previous job has ended. The document decodes pictures. Map files are
 * read on the worker into a catalogue copy whose new maps are joined back. In GDAL builds,
 * georeferenced files go through PlanImport and ImportOnWorker. Each Run keeps the list's load
 * hold until the last callback drops it, and a cancel or a full sink ends the run.
 */
#include "app/import_workflow.h"

#include <utility>

#include "app/map_import_workflow.h"
#include "app/workflow.h"
#include "base/file_io.h"
#include "mapfiles/ozi_import.h"
#include "ui/map_list_rules.h"
#ifdef KAROVEL_HAS_GDAL
#include "app/gcp_transform_choice.h"
#include "georef/import_georeferenced.h"
#endif

namespace karovel::app {

// One import command's files, read one after another; each may run a job, and the next file is read
// when it has ended.
struct ImportWorkflow::Run {
  // The list's load hold lives as long as the shared Run, so rows stay unloaded until every
  // callback of the run has let go of it.
  Run(MessageSink& messages, std::unique_ptr<RowSelectLoadsOff> holding)
      : sink(messages), holding(std::move(holding)) {}
  // Its full flag is checked before each file; once set, the run ends.
  FullOnceSink sink;
  std::unique_ptr<RowSelectLoadsOff> holding;
  std::vector<std::string> files;
  // Advanced before a file's job starts, so a file that fails is never read a second time.
  size_t next = 0;
  bool stopped = false;   // a cancel ends the import; the maps added before it stay
  bool wasSaved = false;  // map files: nothing was unsaved before
};

ImportWorkflow::ImportWorkflow(MapDocument& document, MapListPanel& list, MessageSink& messages,
                               ImportJobs jobs)
    : document_(document), list_(list), messages_(messages), jobs_(std::move(jobs)) {}

// runs is a local vector, so each later run is captured by value for the WhenIdle callback.
void ImportWorkflow::Open(const std::vector<std::string>& files, FilesAs as) {
  list_.EndRename();
  const std::vector<FileRun> runs = FileRuns(files, as);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i == 0)
      Start(runs[i]);
    else
      jobs_.queue.WhenIdle([this, run = runs[i]] { Start(run); });
  }
}

void ImportWorkflow::AskPictures(ui::FileDialog& dialog) {
  list_.EndRename();
  dialog.filter = ui::ImageImportFilter();
  // The hold keeps rows from loading while the dialog is open; it lasts until return, by which
  // time Start has taken the run's own hold.
  const auto importing = list_.HoldLoads();
  if (!dialog.Execute()) return;
  Open(dialog.files, FilesAs::Pictures);
}

void ImportWorkflow::AskMapFiles(ui::FileDialog& dialog) {
  list_.EndRename();
  dialog.filter = ui::MapImportFilter;
  dialog.defaultExtension = ui::MapImportDefaultExtension;
  dialog.fileName.clear();
  dialog.initialDir = lastMapDir_;
  const int previousRow = list_.Row();
  const auto importing = list_.HoldLoads();
  // Rows are 1-based: with 3 maps, row 4 is the first free one, where the new maps appear.
  list_.SetRow(document_.catalogue.mapCount + 1);
  if (!dialog.Execute()) {
    // Nothing imported: back to the row the view and the point panel still show.
    list_.SetRow(previousRow);
    return;
  }
  Open(dialog.files, FilesAs::MapFiles);
}

void ImportWorkflow::Start(const FileRun& files) {
  auto run = std::make_shared<Run>(messages_, list_.HoldLoads());
  run->files = files.files;
  list_.SetRow(document_.catalogue.mapCount + 1);
  // A picture run ends here; the saved-state handling below applies to map files only.
  if (!files.mapFiles) return NextPicture(run);
  if (!run->files.empty()) lastMapDir_ = FolderPart(run->files.front());
  // Maps read from files add nothing unsaved: the files hold them.
  run->wasSaved = !document_.HasUnsaved();
  NextMapFile(run);
}

void ImportWorkflow::NextPicture(const std::shared_ptr<Run>& run) {
  // A run ends when every file has been read, a cancel stopped it or the sink is full; the list
  // then shows the row Start set.
  if (run->next == run->files.size() || run->stopped || run->sink.full) {
    list_.ShowCurrentRow();
    return;
  }
  const std::string file = run->files[run->next++];
  // A file met with a full catalogue is refused and the run moves to the next one, so the sink's
  // full flag is what ends a long run.
  if (document_.catalogue.mapCount >= catalogue::MaxMaps) {
    run->sink.Show(catalogue::CatalogueFullMessage, "Error");
    return NextPicture(run);
  }
  // Each job's end calls next, which records whether to go on and reads the next file.
  const Then next = [this, run](bool goOn) {
    run->stopped = !goOn;
    NextPicture(run);
  };
  // A georeferenced picture goes through its own import, which calls next itself.
  if (IfGeoreferenced(file, run->sink, next)) return;
  document_.Decode(file, [this, run, file, next](const image::DecodeResult& result) {
    // AddDecodedPicture reads the working bitmap that Decode installed on success.
    if (result.Ok()) document_.AddDecodedPicture(file, run->sink);
    // Only a cancel stops the run; Decode has already shown a failure, and the next file goes on.
    next(result.failure != image::DecodeFailure::Cancelled);
  });
}

void ImportWorkflow::NextMapFile(const std::shared_ptr<Run>& run) {
  if (run->next == run->files.size() || run->stopped || run->sink.full) {
    // Only when nothing was unsaved before the run: the new maps then count as saved.
    if (run->wasSaved) document_.MarkSaved();
    return;
  }
  auto job = std::make_shared<MapFileJob>();
  job->file = run->files[run->next++];
  // The worker fills only job->catalogue; maps past `before` in it are joined back when the job
  // ends.
  job->catalogue = WorkerCopy(document_.catalogue);
  job->viewWidth = document_.ViewWidth();
  job->viewHeight = document_.ViewHeight();
  const int before = document_.catalogue.mapCount;
  // One file at a time: the first new row is shown after each, and a full list ends the import.
  const Then next = [this, run](bool goOn) {
    list_.ShowCurrentRow();
    run->stopped = !goOn;
    NextMapFile(run);
  };
  jobs_.queue.Queue([job](Progress& p) { ReadMapFileOnWorker(*job, p); },
                    [this, run, job, before, next](const ui::JobEnd& end) {
                      job->messages.ShowOn(run->sink);
                      // The result of jobs_.end is not used: end.error and end.cancelled decide
                      // what follows.
                      jobs_.end(end, LoadCancelledLine(job->file));
                      // A failed job joins no maps and ends the run.
                      if (end.error) return next(false);
                      MapDocument& document = document_;
                      document.JoinMaps(job->catalogue, before, run->sink);
                      // The last map's picture is decoded already: showing that map takes it.
                      if (document.catalogue.mapCount > before && job->host.family)
                        document.TakeDecoded(std::move(job->host.workingBitmap), job->host.family,
                                             document.catalogue.ImagePath(document.catalogue.mapCount - 1),
                                             std::move(job->copies));
                      // An OziExplorer file its corners could not place continues through the
                      // georeferenced import, which calls next.
                      if (job->georeferenced && !end.cancelled)
                        return GeoreferencedOzi(job->georeferenced->first, job->georeferenced->second,
                                                run->sink, next);
                      // A cancel ends the run; the maps already joined stay.
                      next(!end.cancelled);
                    });
}

void ImportWorkflow::GeoreferencedOzi(const std::string& file, const std::string& cause, MessageSink& sink,
                                      Then then) {
#ifdef KAROVEL_HAS_GDAL
  // The file's corner lines would place it elsewhere than its Point lines: the user is told which win.
  if (mapfiles::CornersMissPointLines(cause))
    sink.Show(mapfiles::NeedsGeoreferencedImportMessage(
                  file, cause, "it is placed by its Point lines through the georeferenced import"),
              "Warning");
  GeoreferencedFile(file, sink, then);
#else
  sink.Show(
      mapfiles::NeedsGeoreferencedImportMessage(file, cause, "this build has no GDAL to import it with"),
      "Error");
  // The refusal does not stop the run: the next file goes on.
  then(true);
#endif
}

bool ImportWorkflow::IfGeoreferenced(const std::string& file, MessageSink& sink, const Then& then) {
#ifdef KAROVEL_HAS_GDAL
  // False lets the caller decode the file as a plain picture.
  if (!georef::IsGeoreferenced(file)) return false;
  GeoreferencedFile(file, sink, then);
  return true;
#else
  (void)file;
  (void)sink;
  (void)then;
  return false;
#endif
}

#ifdef KAROVEL_HAS_GDAL
// The command that met the file (Import Map(s), Import Image(s), a drop) goes on when then follows.
void ImportWorkflow::GeoreferencedFile(const std::string& file, MessageSink& sink, const Then& then) {
  auto job = PlanImport(document_.catalogue, messages_, asks(), {file});
  // An empty plan imports nothing, and the command goes on.
  if (job->files.empty()) return then(true);
  job->importing = importingFile;
  const int before = document_.catalogue.mapCount;
  jobs_.queue.Queue([job](Progress& p) { ImportOnWorker(*job, p); },
                    [this, job, before, &sink, then](const ui::JobEnd& end) {
                      job->messages.ShowOn(sink);
                      const bool completed = jobs_.end(end, ImportCancelledLine);
                      SettleImportFiles(*job, completed);
                      // A cancel stops the calling run; a failure lets the next file go on.
                      if (!completed) return then(!end.cancelled);
                      document_.JoinMaps(job->catalogue, before, sink);
                      ShowGcpFits(job->fits, sink);
                      then(true);
                    });
}

void ImportWorkflow::AskGeoreferenced(ui::FileDialog& dialog) {
  list_.EndRename();
  dialog.filter = georef::GeoreferencedFileFilter();
  const auto asking = list_.HoldLoads();
  if (!dialog.Execute()) return;
  // Rows are 1-based: with 3 maps, row 4 is the first free one, where the new maps appear.
  list_.SetRow(document_.catalogue.mapCount + 1);
  auto job = PlanImport(document_.catalogue, messages_, asks(), dialog.files);
  job->importing = importingFile;
  const int before = document_.catalogue.mapCount;
  jobs_.queue.Queue([job](Progress& p) { ImportOnWorker(*job, p); },
                    [this, job, before](const ui::JobEnd& end) {
                      // A second hold keeps rows from loading while the maps are joined.
                      const auto importing = list_.HoldLoads();
                      job->messages.ShowOn(messages_);
                      // A cancel keeps the maps of the files imported before it; a failure keeps none.
                      const int added = job->catalogue.mapCount - before;
                      // The cancel line is given the number of maps added so far. With 2 files
                      // imported and a cancel during the third, added is 2 and both are kept.
                      const bool keep = jobs_.end(end, ImportCancelledLineKeeping(added)) || end.cancelled;
                      SettleImportFiles(*job, keep);
                      if (!keep) return;
                      document_.JoinMaps(job->catalogue, before, messages_);
                      ShowGcpFits(job->fits, messages_);
                      list_.ShowCurrentRow();
                    });
}
#endif

}  // namespace karovel::app
