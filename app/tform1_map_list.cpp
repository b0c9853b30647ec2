// The map list: row selection, renaming, imports (from the dialogs, drops or the command line), saves
// and removal.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "app/tform1.h"
#include "base/file_io.h"
#include "catalogue/coordinate_format.h"
#include "mapfiles/load_map_files.h"
#include "mapfiles/map_file.h"
#include "mapfiles/ozi_import.h"
#include "ui/error_display.h"
#include "ui/map_list_rules.h"
#include "ui/view_zoom.h"

namespace karovel::app {

namespace {

using catalogue::ColFname;
using catalogue::ColMname;

// Passes every message on, but says once per command that the list is full: a long import into a full
// list would otherwise raise the same box for every file or record.
class FullOnceSink : public MessageSink {
 public:
  explicit FullOnceSink(MessageSink& target) : target_(target) {}
  void Show(const std::string& text, const std::string& caption) override {
    if (text == catalogue::CatalogueFullMessage) {
      if (full) return;
      full = true;
    }
    target_.Show(text, caption);
  }
  bool full = false;

 private:
  MessageSink& target_;
};

// Asks for a .gmap file and writes the records of grid rows first to last into it; false when the user
// cancels. A file that holds every map leaves nothing unsaved.
bool WriteMapFile(ui::FileDialog& dialog, MapDocument& document, int firstRow, int lastRow,
                  const std::string& offered = std::string()) {
  dialog.filter = mapfiles::MapFileFilter;
  dialog.defaultExtension = mapfiles::MapFileDefaultExtension;
  dialog.fileName = offered;
  if (!dialog.Execute()) return false;
  const std::string path = ui::WithSaveExtension(dialog.fileName, dialog.defaultExtension);
  mapfiles::WriteMapFileRows(document.catalogue, firstRow, lastRow, path);
  if (firstRow == 1 && lastRow == document.catalogue.mapCount) document.MarkSaved();
  return true;
}

// Save All Maps; false when there is no map (with a message) or the user cancels.
bool SaveAllMaps(ui::FileDialog& dialog, MapDocument& document, MessageSink& messages,
                 const std::string& offered = std::string()) {
  if (document.catalogue.mapCount == 0) {
    messages.Show(ui::NoMapsToSaveMessage, "Error");
    return false;
  }
  return WriteMapFile(dialog, document, 1, document.catalogue.mapCount, offered);
}

// The .gmap file every map was loaded from, when they all came from one; else "".
std::string LoadedFromOneMapFile(const catalogue::MapCatalogue& catalogue) {
  std::string file;
  for (int row = 1; row <= catalogue.mapCount; ++row) {
    const std::string& from = catalogue.grid2.Cell(row, ColMname);
    // A name the save would not extend already ends in .gmap, in any letter case.
    const bool gmap = !from.empty() && ui::WithSaveExtension(from, mapfiles::MapFileDefaultExtension) == from;
    if (!gmap || (!file.empty() && from != file)) return std::string();
    file = from;
  }
  return file;
}

}  // namespace

void TForm1::ShowSelectedMap(int row) {
  view->ShowMap(row - 1);
  points->ShowPoint(document.catalogue.selectedMap, points->CurrentPoint());
  document.SyncPoints();
}

void TForm1::BlankMapDisplay() {
  view->Blank();
  if (BorderEditor1) BorderEditor1->ShowNoMap();
  points->ShowNone();
}

void TForm1::ClearMapDisplay() {
  BlankMapDisplay();
  mapList->ClearFiles();
}

void TForm1::ImportImages1Click() {
  mapList->EndRename();
  OpenDialog1.filter = ui::ImageImportFilter();
  const auto importing = mapList->HoldLoads();
  if (!OpenDialog1.Execute()) return;
  OpenFiles(OpenDialog1.files, FilesAs::Pictures);
}

void TForm1::OpenFiles(const std::vector<std::string>& files, FilesAs as) {
  mapList->EndRename();
  const std::vector<FileRun> runs = FileRuns(files, as);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i == 0)
      StartImport(runs[i]);
    else
      WhenIdle([this, run = runs[i]] { StartImport(run); });
  }
}

// One import command's files, read one after another; each may run a job, and the next file is read
// when it has ended. Rows do not load until the import has ended.
struct TForm1::ImportRun {
  ImportRun(MessageSink& messages, std::unique_ptr<RowSelectLoadsOff> holding)
      : sink(messages), holding(std::move(holding)) {}
  FullOnceSink sink;
  std::unique_ptr<RowSelectLoadsOff> holding;
  std::vector<std::string> files;
  size_t next = 0;
  bool stopped = false;   // a cancel ends the import; the maps added before it stay
  bool wasSaved = false;  // map files: nothing was unsaved before
};

void TForm1::StartImport(const FileRun& files) {
  auto run = std::make_shared<ImportRun>(messages, mapList->HoldLoads());
  run->files = files.files;
  mapList->SetRow(document.catalogue.mapCount + 1);
  if (!files.mapFiles) return ImportNextPicture(run);
  if (!run->files.empty()) lastMapDir = FolderPart(run->files.front());
  // Maps read from files add nothing unsaved: the files hold them.
  run->wasSaved = !document.HasUnsaved();
  ImportNextMapFile(run);
}

void TForm1::ImportNextPicture(const std::shared_ptr<ImportRun>& run) {
  if (run->next == run->files.size() || run->stopped || run->sink.full) {
    mapList->ShowCurrentRow();
    return;
  }
  const std::string file = run->files[run->next++];
  if (document.catalogue.mapCount >= catalogue::MaxMaps) {
    run->sink.Show(catalogue::CatalogueFullMessage, "Error");
    return ImportNextPicture(run);
  }
  const ImportThen next = [this, run](bool goOn) {
    run->stopped = !goOn;
    ImportNextPicture(run);
  };
  if (ImportIfGeoreferenced(file, run->sink, next)) return;
  document.Decode(file, [this, run, file, next](const image::DecodeResult& result) {
    if (result.Ok()) document.AddDecodedPicture(file, run->sink);
    next(result.failure != image::DecodeFailure::Cancelled);
  });
}

void TForm1::I1Click() {
  mapList->EndRename();
  OpenDialog1.filter = ui::MapImportFilter;
  OpenDialog1.defaultExtension = ui::MapImportDefaultExtension;
  OpenDialog1.fileName.clear();
  OpenDialog1.initialDir = lastMapDir;
  const int previousRow = mapList->Row();
  const auto importing = mapList->HoldLoads();
  mapList->SetRow(document.catalogue.mapCount + 1);
  if (!OpenDialog1.Execute()) {
    // Nothing imported: back to the row the view and the point panel still show.
    mapList->SetRow(previousRow);
    return;
  }
  OpenFiles(OpenDialog1.files, FilesAs::MapFiles);
}

namespace {

// One map file read on the worker into a copy of the catalogue, the pictures of its maps decoded there.
struct MapFileJob {
  catalogue::MapCatalogue catalogue;
  std::string file;
  int viewWidth = 0, viewHeight = 0;
  RecordingMessageSink messages;  // shown on the window's thread, in order, when the job ends
  image::ImageHost host;          // keeps the last picture decoded
  ui::ReducedCopies copies;       // of that picture, when it may be shown zoomed out
  // An Ozi map its corners cannot place: the georeferenced import takes it on the window's thread.
  std::optional<std::pair<std::string, std::string>> georeferenced;  // file, cause
};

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

}  // namespace

void TForm1::ImportNextMapFile(const std::shared_ptr<ImportRun>& run) {
  if (run->next == run->files.size() || run->stopped || run->sink.full) {
    if (run->wasSaved) document.MarkSaved();
    return;
  }
  auto job = std::make_shared<MapFileJob>();
  job->file = run->files[run->next++];
  job->catalogue = WorkerCopy(document.catalogue);
  job->viewWidth = document.ViewWidth();
  job->viewHeight = document.ViewHeight();
  const int before = document.catalogue.mapCount;
  // One file at a time: the first new row is shown after each, and a full list ends the import.
  const ImportThen next = [this, run](bool goOn) {
    mapList->ShowCurrentRow();
    run->stopped = !goOn;
    ImportNextMapFile(run);
  };
  StartJob([job](Progress& p) { ReadMapFileOnWorker(*job, p); },
           [this, run, job, before, next](const ui::JobEnd& end) {
             job->messages.ShowOn(run->sink);
             EndJob(end, LoadCancelledLine(job->file));
             if (end.error) return next(false);
             document.JoinMaps(job->catalogue, before, run->sink);
             // The last map's picture is decoded already: showing that map takes it.
             if (document.catalogue.mapCount > before && job->host.family)
               document.TakeDecoded(std::move(job->host.workingBitmap), job->host.family,
                                    document.catalogue.ImagePath(document.catalogue.mapCount - 1),
                                    std::move(job->copies));
             if (job->georeferenced && !end.cancelled)
               return ImportGeoreferencedOzi(job->georeferenced->first, job->georeferenced->second, run->sink,
                                             next);
             next(!end.cancelled);
           });
}

namespace {
// The local files a drag carries; empty when it carries none.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}
}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  Command([&] {
    if (!DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
  });
}

void TForm1::dropEvent(QDropEvent* event) {
  // A drop comes from the toolkit's event delivery: a failure is shown here, as the import command's is.
  Command([&] {
    const std::vector<std::string> files = DroppedFiles(event->mimeData());
    if (files.empty()) return;
    event->acceptProposedAction();
    OpenFiles(files, FilesAs::PicturesFirst);
  });
}

void TForm1::ExportSelectedMap1Click() {
  mapList->CommitRename();
  const int row = mapList->Row();
  if (!document.catalogue.HasMap(row)) {
    messages.Show(ui::NoMapInRowMessage(row), "Error");
    return;
  }
  WriteMapFile(SaveDialog1, document, row, row);
}

void TForm1::ExportAllMaps1Click() {
  mapList->CommitRename();
  SaveAllMaps(SaveDialog1, document, messages);
}

bool TForm1::MayCloseMaps() {
  if (!document.HasUnsaved()) return true;
  switch (unsavedQuestion->Ask()) {
    case ui::UnsavedAnswer::SaveAllMaps:
      try {
        // The save before the maps go offers the file they came from.
        return SaveAllMaps(SaveDialog1, document, messages, LoadedFromOneMapFile(document.catalogue));
      } catch (const std::exception& error) {
        // Shown here: escaping a close, the failure would let the window close without the maps.
        messages.Show(ui::ErrorDisplayText(error), ui::ErrorCaption);
        return false;
      }
    case ui::UnsavedAnswer::Discard:
      return true;
    case ui::UnsavedAnswer::Cancel:
      break;
  }
  return false;
}

void TForm1::RemoveSelected1Click() {
  // Committed first: left open, the editor would write into the map that moves up.
  mapList->CommitRename();
  const int row = mapList->Row();
  if (document.catalogue.HasMap(row)) {
    // Removing the map shown makes the first point current for the map shown next.
    if (document.catalogue.selectedMap == row - 1) points->ShowPoint(row - 1, 0);
    document.Remove(row);
    if (document.catalogue.HasMap(row))
      mapList->ShowRow(row);
    else
      ClearMapDisplay();
  }
  mapList->EndRename();
}

void TForm1::RemoveAll1Click() {
  mapList->CommitRename();
  if (!MayCloseMaps()) return;
  // The rows the catalogue's clearing passes load nothing.
  const auto removing = mapList->HoldLoads();
  document.RemoveAll();
  points->ShowPoint(0, 0);
  ClearMapDisplay();
}

}  // namespace karovel::app
