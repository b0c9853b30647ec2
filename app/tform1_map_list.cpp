// The map list: row selection, renaming, imports (from the dialogs or dropped files), saves and removal.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <exception>

#include "app/tform1.h"
#include "base/file_io.h"
#include "catalogue/coordinate_format.h"
#include "mapfiles/load_map_files.h"
#include "mapfiles/map_file.h"
#include "mapfiles/ozi_import.h"
#include "mapfiles/unsaved_maps.h"
#include "ui/error_display.h"
#include "ui/map_list_rules.h"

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

// Shows a map row as selecting it does: its map, then its two file cells.
void ShowMapRow(TForm1& form, int row) {
  form.SelectMap(row);
  form.SCEdit1->setText(QString::fromStdString(form.catalogue.grid2.Cell(row, ColFname)));
  form.SCEdit2->setText(QString::fromStdString(form.catalogue.grid2.Cell(row, ColMname)));
}

// After an import: the current row, the first map the command added, is shown, or the file edits are
// emptied when it holds no map.
void ShowImportedRow(TForm1& form) {
  const int row = form.StringGrid1->Row();
  if (form.catalogue.HasMap(row)) {
    ShowMapRow(form, row);
  } else {
    form.SCEdit1->clear();
    form.SCEdit2->clear();
  }
}

// Asks for a .gmap file and writes the records of grid rows first to last into it; false when the user
// cancels. A file that holds every map leaves nothing unsaved.
bool WriteMapFile(TForm1& form, int firstRow, int lastRow, const std::string& offered = std::string()) {
  ui::FileDialog& dialog = form.SaveDialog1;
  dialog.filter = mapfiles::MapFileFilter;
  dialog.defaultExtension = mapfiles::MapFileDefaultExtension;
  dialog.fileName = offered;
  if (!dialog.Execute()) return false;
  const std::string path = ui::WithSaveExtension(dialog.fileName, dialog.defaultExtension);
  mapfiles::WriteMapFileRows(form.catalogue, firstRow, lastRow, path);
  if (firstRow == 1 && lastRow == form.catalogue.mapCount)
    form.savedMaps = mapfiles::SavedForm(form.catalogue);
  return true;
}

// Save All Maps; false when there is no map (with a message) or the user cancels.
bool SaveAllMaps(TForm1& form, const std::string& offered = std::string()) {
  if (form.catalogue.mapCount == 0) {
    form.messages.Show(ui::NoMapsToSaveMessage, "Error");
    return false;
  }
  return WriteMapFile(form, 1, form.catalogue.mapCount, offered);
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

void TForm1::SelectMap(int row) {
  // The loader repaints the window before it decodes, so the window looks settled during a long load.
  if (removingAll) return;
  CommitPoints();  // a change still open belongs to the map shown so far
  const std::string& path = catalogue.grid2.Cell(row, ColFname);
  // The picture an import has just decoded for this map is the one to show: no second decode.
  const bool decoded = decodedPicture_ && imageHost.workingBitmap.get() == decodedPicture_ &&
                       imageHost.family && decodedPath_ == path;
  decodedPicture_ = nullptr;
  KeepViewPlace();
  if (!decoded && !image::LoadWorkingImage(imageHost, path)) {
    // The picture shown so far went with the failed or cancelled load: the view shows none now.
    Image1->ClearPicture();
    for (ui::ImageWidget* marker : markers)
      if (marker) marker->hide();
    Image2->hide();
    return;
  }
  Image1->ShowAt(imageHost.workingBitmap->width, imageHost.workingBitmap->height,
                 viewPlaces_[size_t(row - 1)].value_or(ui::ImageView::Place{}));
  placedMap_ = row - 1;
  catalogue.selectedMap = row - 1;
  Image2->show();
  RedrawView();
  ShowReferencePoint(catalogue.selectedMap, CurrentPoint());
  SyncPoints();
}

void TForm1::KeepViewPlace() {
  if (placedMap_ >= 0) viewPlaces_[size_t(placedMap_)] = Image1->CurrentPlace();
  placedMap_ = -1;
}

void TForm1::ClearMapDisplay() {
  KeepViewPlace();
  fillingEditors = true;
  Image1->ClearPicture();
  SCEdit1->clear();
  SCEdit2->clear();
  SCCheckbox1->setChecked(false);
  SCCombobox1->setCurrentIndex(0);
  SCCombobox2->setCurrentIndex(0);
  SCMaskEdit3->setText("0");
  SCMaskEdit4->setText("0");
  const int format = SCRadioGroup1->ItemIndex();
  SCMaskEdit1->setText(
      QString::fromStdString(catalogue::FormatLatitude(0, format, catalogue.decimalSeparator).text));
  SCMaskEdit2->setText(
      QString::fromStdString(catalogue::FormatLongitude(0, format, catalogue.decimalSeparator).text));
  for (ui::ImageWidget* marker : markers)
    if (marker) marker->hide();
  Image2->hide();
  fillingEditors = false;
  ShowResidual();
}

void TForm1::CommitNameEditor() { StringGrid1->CommitEditor(); }

void TForm1::StringGrid1SelectCell(int /*column*/, int row, bool& canSelect) {
  if (!StringGrid1->RowSelect()) {
    // A rename is in progress: this attempt only ends it.
    StringGrid1->SetRowSelect(true);
    canSelect = false;
    return;
  }
  if (catalogue.HasMap(row)) {
    if (rowSelectLoads) SelectMap(row);
    SCEdit1->setText(QString::fromStdString(catalogue.grid2.Cell(row, ColFname)));
    SCEdit2->setText(QString::fromStdString(catalogue.grid2.Cell(row, ColMname)));
  } else if (rowSelectLoads) {
    ClearMapDisplay();
  }
}

void TForm1::StringGrid1MouseUp(Qt::MouseButton /*button*/, int x, int y) {
  int column = -1, row = -1;
  const int current = StringGrid1->Row();
  renameArmed = catalogue.HasMap(current) && StringGrid1->MouseToCell(QPoint(x, y), column, row) &&
                row == current && column == catalogue::ColName;
}

void TForm1::StringGrid1DblClick() {
  if (!renameArmed) return;
  StringGrid1->SetRowSelect(false);
  // The name cell opens for editing at once; what is typed there becomes the map's name.
  StringGrid1->edit(StringGrid1->Model().index(StringGrid1->Row() - 1, catalogue::ColName));
}

void TForm1::ImportImages1Click() {
  CommitNameEditor();
  StringGrid1->SetRowSelect(true);
  OpenDialog1.filter = ui::ImageImportFilter();
  RowSelectLoadsOff importing(rowSelectLoads);
  if (!OpenDialog1.Execute()) return;
  const std::vector<std::string> files = OpenDialog1.files;
  ImportImageFiles(files);
}

void TForm1::ImportImageFiles(const std::vector<std::string>& files) {
  StringGrid1->SetRow(catalogue.mapCount + 1);
  FullOnceSink sink(messages);
  jobCancelled = false;
  for (const std::string& file : files) {
    if (!ImportIfGeoreferenced(file, sink))
      catalogue::AddMap(catalogue, imageHost, sink, file, ui::NameFromImageFile(file), "");
    if (sink.full || jobCancelled) break;
  }
  ShowImportedRow(*this);
}

void TForm1::I1Click() {
  CommitNameEditor();
  StringGrid1->SetRowSelect(true);
  OpenDialog1.filter = ui::MapImportFilter;
  OpenDialog1.defaultExtension = ui::MapImportDefaultExtension;
  OpenDialog1.fileName.clear();
  OpenDialog1.initialDir = lastMapDir;
  const int previousRow = StringGrid1->Row();
  RowSelectLoadsOff importing(rowSelectLoads);
  StringGrid1->SetRow(catalogue.mapCount + 1);
  if (!OpenDialog1.Execute()) {
    // Nothing imported: back to the row the view and the point panel still show.
    StringGrid1->SetRow(previousRow);
    return;
  }
  const std::vector<std::string> files = OpenDialog1.files;
  ImportMapFiles(files);
}

void TForm1::ImportMapFiles(const std::vector<std::string>& files) {
  if (!files.empty()) lastMapDir = FolderPart(files.front());
  // Maps read from files add nothing unsaved: the files hold them.
  const bool wasSaved = !mapfiles::HasUnsavedMaps(catalogue, savedMaps);
  FullOnceSink sink(messages);
  // An Ozi map its corners cannot place (another datum, a grid, Point lines only): the georeferenced
  // import takes it.
  const mapfiles::GeoreferencedOziFn georeferenced = [this, &sink](const std::string& file,
                                                                   const std::string& cause) {
    ImportGeoreferencedOzi(file, cause, sink);
  };
  // One file at a time: the first new row is shown after each, and a full list ends the import.
  jobCancelled = false;
  for (const std::string& file : files) {
    mapfiles::LoadMapFiles(catalogue, imageHost, sink, {file}, georeferenced);
    ShowImportedRow(*this);
    // A cancelled load or warp ends the import; the maps added before it stay.
    if (sink.full || jobCancelled) break;
  }

  if (wasSaved) savedMaps = mapfiles::SavedForm(catalogue);
}

void TForm1::DropFiles(const std::vector<std::string>& files) {
  CommitNameEditor();
  StringGrid1->SetRowSelect(true);
  std::vector<std::string> pictures, maps;
  for (const std::string& file : files)
    (mapfiles::KindOfMapFile(file) == mapfiles::MapFileKind::None ? pictures : maps).push_back(file);
  RowSelectLoadsOff importing(rowSelectLoads);
  if (!pictures.empty()) ImportImageFiles(pictures);
  if (!maps.empty()) {
    StringGrid1->SetRow(catalogue.mapCount + 1);
    ImportMapFiles(maps);
  }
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
    DropFiles(files);
  });
}

void TForm1::ExportSelectedMap1Click() {
  CommitNameEditor();
  const int row = StringGrid1->Row();
  if (!catalogue.HasMap(row)) {
    messages.Show(ui::NoMapInRowMessage(row), "Error");
    return;
  }
  WriteMapFile(*this, row, row);
}

void TForm1::ExportAllMaps1Click() {
  CommitNameEditor();
  SaveAllMaps(*this);
}

bool TForm1::MayCloseMaps() {
  if (!mapfiles::HasUnsavedMaps(catalogue, savedMaps)) return true;
  switch (unsavedQuestion->Ask()) {
    case ui::UnsavedAnswer::SaveAllMaps:
      try {
        // The save before the maps go offers the file they came from.
        return SaveAllMaps(*this, LoadedFromOneMapFile(catalogue));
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
  CommitNameEditor();
  const int row = StringGrid1->Row();
  if (catalogue.HasMap(row)) {
    if (catalogue.selectedMap == row - 1) {
      catalogue.points[size_t(row - 1)].fill(catalogue::ReferencePoint{});
      ShowReferencePoint(catalogue.selectedMap, 0);
    }
    catalogue::RemoveMap(catalogue, row);
    pointHistory.RemoveMap(row - 1);
    // The places of the maps below move up with them; the removed map's goes.
    if (placedMap_ == row - 1) placedMap_ = -1;
    if (placedMap_ > row - 1) --placedMap_;
    std::move(viewPlaces_.begin() + row, viewPlaces_.end(), viewPlaces_.begin() + (row - 1));
    viewPlaces_.back().reset();
    if (catalogue.HasMap(row))
      ShowMapRow(*this, row);
    else
      ClearMapDisplay();
  }
  StringGrid1->SetRowSelect(true);
  renameArmed = false;
}

void TForm1::RemoveAll1Click() {
  CommitNameEditor();
  if (!MayCloseMaps()) return;
  removingAll = true;
  Image1->ClearPicture();
  imageHost.workingBitmap.reset();
  decodedPicture_ = nullptr;
  viewPlaces_.fill(std::nullopt);
  placedMap_ = -1;
  SCScrollbar1->setValue(0);
  SCScrollbar2->setValue(0);
  catalogue::ClearCatalogue(catalogue);
  pointHistory.Clear();
  SCCheckbox1->setChecked(false);
  for (int point = 0; point < catalogue::MaxReferencePoints; ++point)
    PlaceMarker(catalogue.selectedMap, point);
  catalogue.selectedMap = 0;
  ShowReferencePoint(0, 0);
  ClearMapDisplay();
  removingAll = false;
}

}  // namespace karovel::app
