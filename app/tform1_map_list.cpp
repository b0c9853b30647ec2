// The map list's commands: the import dialogs and drops (the imports themselves are app/import_workflow),
// saves and removal.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <exception>

#include "app/tform1.h"
#include "base/file_io.h"
#include "catalogue/coordinate_format.h"
#include "mapfiles/map_file.h"
#include "ui/error_display.h"
#include "ui/map_list_rules.h"

namespace karovel::app {

namespace {

using catalogue::ColFname;
using catalogue::ColMname;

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

void TForm1::OpenFiles(const std::vector<std::string>& files, FilesAs as) { importer->Open(files, as); }

void TForm1::I1Click() {
  mapList->EndRename();
  OpenDialog1.filter = ui::MapImportFilter;
  OpenDialog1.defaultExtension = ui::MapImportDefaultExtension;
  OpenDialog1.fileName.clear();
  OpenDialog1.initialDir = importer->LastMapDir();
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
