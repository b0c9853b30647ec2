// "Create RMP": every calibrated map into one RMP file, built on a worker thread.
#include <QMessageBox>

#include "app/tform1.h"
#include "base/file_io.h"
#include "base/same_file.h"
#include "image/row_reader.h"
#include "mapfiles/map_file.h"
#include "rmp/build_rmp.h"
#include "ui/error_display.h"
#include "ui/map_list_rules.h"

namespace karovel::app {

namespace {

// "Map <name> needs <T> tiles, ... Write it as <L> layers?" with Yes and No; No ends the command.
bool AskSplit(QWidget* parent, const std::string& question) {
  QMessageBox box(QMessageBox::NoIcon, "Confirm", QString::fromStdString(question),
                  QMessageBox::Yes | QMessageBox::No, parent);
  return box.exec() == QMessageBox::Yes;
}

// Asked here, on the window's thread, before the build (joined layers too): the maps past one layer, in
// order, up to the first the build will refuse (which ends it before any later question would be asked).
bool AskSplits(QWidget* window, const catalogue::MapCatalogue& catalogue, const rmp::BuildOptions& options) {
  for (const std::string& question : rmp::SplitQuestions(catalogue, options))
    if (!AskSplit(window, question)) return false;
  return true;
}

constexpr const char* CancelledLine = "Create RMP cancelled: no file was written";

// What the build needs, copied from the window, and what it leaves for the window.
struct RmpJob {
  catalogue::MapCatalogue catalogue;
  std::string path;
  RecordingMessageSink messages;  // shown on the window's thread, in order, when the job ends
  image::ImageHost host;          // the pictures the build decodes whole
  RmpChoices choices;
  rmp::LayerPlan plan;  // the layers written
  bool written = false;
};

void BuildOnWorker(RmpJob& job, Progress& progress) {
  job.host.messages = &job.messages;
  job.host.progress = CancellableLoadStages(progress);
  const rmp::LoadMapFn load = [&job](int i, const image::RowsDecodedFn& rowsDecoded) {
    const image::RowsDecodedScope hook(job.host, rowsDecoded);
    const bool ok = image::LoadWorkingImage(job.host, job.catalogue.ImagePath(i));
    return ok ? job.host.workingBitmap.get() : nullptr;
  };
  rmp::BuildOptions options;
  ApplyChoices(job.choices, options);
  options.splitMap = [](const std::string&) { return true; };  // asked before the job
  options.openRows = [&job](int i) { return image::OpenRowReader(job.catalogue.ImagePath(i)); };
  options.plan = &job.plan;
  job.written = rmp::BuildRmp(job.catalogue, job.path, job.messages, progress, load, options);
  job.host.workingBitmap.reset();
}

// "Wrote <file>: ... in layers topo1, topo2": the summary names the layers the file holds.
std::string WrittenLine(const std::string& path, const rmp::LayerPlan& plan) {
  std::string names;
  for (const rmp::PlannedLayer& layer : plan.layers) names += (names.empty() ? "" : ", ") + layer.name;
  const std::string line = rmp::SummaryText(FileNamePart(path), rmp::SummaryOf(plan, path));
  return line + (plan.layers.size() == 1 ? " in layer " : " in layers ") + names;
}

}  // namespace

void TForm1::CreateROM1Click() {
  mapList->CommitRename();
  SaveDialog1.filter = ui::RmpFilter;
  SaveDialog1.defaultExtension = ui::RmpDefaultExtension;
  SaveDialog1.fileName.clear();
  SaveDialog1.initialDir = lastRmpDir;
  if (!SaveDialog1.Execute()) return;
  rmpFileName = ui::WithSaveExtension(SaveDialog1.fileName, SaveDialog1.defaultExtension);
  lastRmpDir = FolderPart(rmpFileName);

  if (catalogue::FirstUncalibratedRow(document.catalogue) != 0) {
    messages.Show(catalogue::AllMapsCalibratedMessage, "Error");
    return;
  }
  if (const auto problem = OutputProblem({catalogue::PicturesOf(document.catalogue), {rmpFileName}})) {
    messages.Show(*problem, "Error");
    return;
  }
  rmp::BuildOptions asked;
  ApplyChoices(rmpChoices, asked);
  if (!AskSplits(this, document.catalogue, asked)) return;

  auto job = std::make_shared<RmpJob>();
  job->catalogue = WorkerCopy(document.catalogue);
  job->path = rmpFileName;
  job->choices = rmpChoices;
  StartJob([job](Progress& p) { BuildOnWorker(*job, p); },
           [this, job](const ui::JobEnd& end) {
             job->messages.ShowOn(messages);
             if (EndJob(end, CancelledLine) && job->written) {
               ShowJobLine(WrittenLine(job->path, job->plan));
               // The window shows the last map, as after the build's row selections. Loading its picture
               // is the build's own end, not the next work: the line saying what was written stays.
               if (document.catalogue.mapCount > 0) {
                 keepJobLine_ = true;
                 mapList->SelectRow(document.catalogue.mapCount);
                 keepJobLine_ = false;
               }
             }
           });
}

void TForm1::RmpOptions1Click() {
  const std::optional<RmpChoices> chosen = AskRmpChoices(this, rmpChoices, document.catalogue);
  if (!chosen) return;
  rmpChoices = *chosen;
  if (const std::string failed = WriteUserRmpChoices(rmpChoices); !failed.empty())
    messages.Show(failed, "Warning");
}

}  // namespace karovel::app
