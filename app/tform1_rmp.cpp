// "Create RMP", "RMP Options..." and "Overview Maps": the file and the splits asked here, the build run
// by app/rmp_workflow.
#include <QMessageBox>

#include "app/overview_drawing.h"
#include "app/rmp_workflow.h"
#include "app/tform1.h"
#include "base/file_io.h"
#include "ui/map_list_rules.h"

namespace karovel::app {

namespace {

// "Map <name> needs <T> tiles, ... Write it as <L> layers?" with Yes and No; No ends the command.
bool AskSplit(QWidget* parent, const std::string& question) {
  QMessageBox box(QMessageBox::NoIcon, "Confirm", QString::fromStdString(question),
                  QMessageBox::Yes | QMessageBox::No, parent);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

void TForm1::CreateRmp() {
  mapList->CommitRename();
  SaveDialog1.filter = ui::RmpFilter;
  SaveDialog1.defaultExtension = ui::RmpDefaultExtension;
  SaveDialog1.fileName.clear();
  SaveDialog1.initialDir = state.lastRmpDir;
  if (!SaveDialog1.Execute()) return;
  state.rmpFileName = ui::WithSaveExtension(SaveDialog1.fileName, SaveDialog1.defaultExtension);
  state.lastRmpDir = FolderPart(state.rmpFileName);

  // The splits are asked here, on the window's thread, before the build (joined layers too).
  const auto job = PlanRmpBuild(
      document.catalogue, state.rmpFileName, state.rmpChoices,
      [this](const std::string& question) { return AskSplit(this, question); }, messages);
  if (!job) return;
  jobs->Queue([job](Progress& p) { BuildOnWorker(*job, p); },
              [this, job](const ui::JobEnd& end) {
                job->messages.ShowOn(messages);
                if (EndJob(end, RmpCancelledLine) && job->written) {
                  frame.JobLine1->ShowLine(QString::fromStdString(WrittenLine(job->path, job->plan)));
                  // The window shows the last map, as after the build's row selections. Loading its picture
                  // is the build's own end, not the next work: the line saying what was written stays.
                  if (document.catalogue.mapCount > 0) {
                    state.keepJobLine = true;
                    mapList->SelectRow(document.catalogue.mapCount);
                    state.keepJobLine = false;
                  }
                }
              });
}

void TForm1::WireBuildCommands() {
  connect(menu.Action1, &QAction::triggered, this, WaitingCommandSlot([this] { CreateRmp(); }));
  connect(menu.RmpOptions1, &QAction::triggered, this, WaitingCommandSlot([this] {
            const std::optional<RmpChoices> chosen =
                AskRmpChoices(this, state.rmpChoices, document.catalogue);
            if (!chosen) return;
            state.rmpChoices = *chosen;
            if (const std::string failed = WriteUserRmpChoices(state.rmpChoices); !failed.empty())
              messages.Show(failed, "Warning");
          }));
  connect(menu.Overview1, &QAction::triggered, this, CommandSlot([this] {
            mapList->CommitRename();
            const auto overview = OverviewOfMaps(document.catalogue, *view->Widgets().Image1, messages);
            if (!overview) return;
            // The press that ends the overview shows the map by selecting its row again; a rename left in
            // progress would take that press for itself and leave the drawing on screen.
            mapList->EndRename();
            BlankMapDisplay(true);
            view->ShowOverview(overview->first, overview->second);
          }));
}

}  // namespace karovel::app
