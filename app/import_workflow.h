#pragma once
// The imports: Import Image(s), Import Map(s), Import Georeferenced Image(s), drops and the files named
// on the command line. A run of files is read one file after another: each file is read by a job (a
// picture decoded by the document, a map file by app/map_import_workflow, a georeferenced picture by
// app/georef_workflow), and the next file is read when that job has ended. Rows do not load until the
// import has ended. It drives the document and the map list, which are Qt objects, so unlike the
// workflows below it this file is not toolkit-free.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/map_document.h"
#include "app/map_list_panel.h"
#include "app/open_files.h"
#include "base/message_sink.h"
#include "ui/file_dialog.h"
#include "ui/job_runner.h"
#ifdef KAROVEL_HAS_GDAL
#include "app/georef_workflow.h"
#endif

namespace karovel::app {

// What an import needs of the window: the job queue and the common end of a job (progress hidden, a
// cancel said on the job line, a failure shown; true when the job completed).
struct ImportJobs {
  ui::JobRunner& queue;
  std::function<bool(const ui::JobEnd& end, const std::string& cancelledLine)> end;
};

class ImportWorkflow {
 public:
  ImportWorkflow(MapDocument& document, MapListPanel& list, MessageSink& messages, ImportJobs jobs);

  // The files cut into runs of one kind (open_files.h), each an import of its own: the first started
  // now (given while no job runs), each later one once the one before has ended. A file that fails shows
  // its message and the next goes on.
  void Open(const std::vector<std::string>& files, FilesAs as);
  // Import Image(s) and Import Map(s): the files asked through the open dialog, then opened as pictures or
  // as map files. The list stays on the row it showed when the user cancels.
  void AskPictures(ui::FileDialog& dialog);
  void AskMapFiles(ui::FileDialog& dialog);
  // The folder of the last map files imported, where Import Map(s) opens next.
  const std::string& LastMapDir() const { return lastMapDir_; }

#ifdef KAROVEL_HAS_GDAL
  // The questions a georeferenced import asks before its job (the window's boxes and save dialog).
  std::function<ImportAsks()> asks;
  // Import Georeferenced Image(s): the files asked through the open dialog, one job for them all; a cancel
  // keeps the maps of the files imported before it.
  void AskGeoreferenced(ui::FileDialog& dialog);
#endif
  // Told on the worker before each file of a georeferenced import is read (tests hold or cancel it there).
  std::function<void(const std::string& path)> importingFile;

 private:
  struct Run;
  using Then = std::function<void(bool goOn)>;
  void Start(const FileRun& files);
  void NextPicture(const std::shared_ptr<Run>& run);
  void NextMapFile(const std::shared_ptr<Run>& run);
  // An OziExplorer file that Import Map(s) cannot place by its corners (another datum, a grid such as
  // UTM, Point lines only): the georeferenced import in GDAL builds, else a refusal naming the file.
  void GeoreferencedOzi(const std::string& file, const std::string& cause, MessageSink& sink, Then then);
  // A picture that knows where it lies goes through the georeferenced import (GDAL builds), then follows;
  // false, with nothing done and then not called, for any other.
  bool IfGeoreferenced(const std::string& file, MessageSink& sink, const Then& then);
#ifdef KAROVEL_HAS_GDAL
  // One file through Import Georeferenced Image(s)'s questions and job; then follows.
  void GeoreferencedFile(const std::string& file, MessageSink& sink, const Then& then);
#endif

  MapDocument& document_;
  MapListPanel& list_;
  MessageSink& messages_;
  ImportJobs jobs_;
  std::string lastMapDir_;
};

}  // namespace karovel::app
