// The map list's commands: the import dialogs and drops (the imports themselves are app/import_workflow),
// saves and removal.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/save_workflow.h"
#include "app/tform1.h"
#include "ui/map_list_rules.h"

namespace karovel::app {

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

void TForm1::WireMapListCommands() {
  connect(menu.ImportImages1, &QAction::triggered, this,
          WaitingCommandSlot([this] { importer->AskPictures(OpenDialog1); }));
  connect(menu.ImportMaps1, &QAction::triggered, this,
          WaitingCommandSlot([this] { importer->AskMapFiles(OpenDialog1); }));
  connect(menu.RemoveSelected3, &QAction::triggered, this, WaitingCommandSlot([this] {
            mapList->CommitRename();
            const int row = mapList->Row();
            if (!document.catalogue.HasMap(row))
              messages.Show(ui::NoMapInRowMessage(row), "Error");
            else if (SaveMapRows(SaveDialog1, document.catalogue, row, row) == Saved::All)
              document.MarkSaved();
          }));
  connect(menu.SaveAllMaps1, &QAction::triggered, this, WaitingCommandSlot([this] {
            mapList->CommitRename();
            if (SaveAllMapRows(SaveDialog1, document.catalogue, messages) == Saved::All) document.MarkSaved();
          }));
  connect(menu.RemoveSelected1, &QAction::triggered, this, WaitingCommandSlot([this] {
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
                BlankMapDisplay(true);
            }
            mapList->EndRename();
          }));
  connect(menu.RemoveAll1, &QAction::triggered, this, WaitingCommandSlot([this] {
            mapList->CommitRename();
            if (!MayCloseMaps()) return;
            // The rows the catalogue's clearing passes load nothing.
            const auto removing = mapList->HoldLoads();
            document.RemoveAll();
            points->ShowPoint(0, 0);
            BlankMapDisplay(true);
          }));
}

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

}  // namespace karovel::app
