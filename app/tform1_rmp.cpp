// "Create RMP" and "RMP Options...": the file and the splits asked here, the build run by app/rmp_workflow.
#include <QMessageBox>

#include "app/rmp_workflow.h"
#include "app/tform1.h"
#include "app/workflow.h"
#include "base/file_io.h"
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

  if (const auto refusal = RmpBuildRefusal(document.catalogue, rmpFileName)) {
    messages.Show(*refusal, "Error");
    return;
  }
  rmp::BuildOptions asked;
  ApplyChoices(rmpChoices, asked);
  if (!AskSplits(this, document.catalogue, asked)) return;

  auto job = std::make_shared<RmpJob>();
  job->catalogue = WorkerCopy(document.catalogue);
  job->path = rmpFileName;
  job->choices = rmpChoices;
  jobs->Queue([job](Progress& p) { BuildOnWorker(*job, p); },
              [this, job](const ui::JobEnd& end) {
                job->messages.ShowOn(messages);
                if (EndJob(end, RmpCancelledLine) && job->written) {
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
