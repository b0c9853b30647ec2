// "Create RMP": every calibrated map into one RMP file.
#include <QMessageBox>

#include "app/tform1.h"
#include "base/file_io.h"
#include "image/row_reader.h"
#include "mapfiles/map_file.h"
#include "rmp/build_rmp.h"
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

void TForm1::CreateROM1Click() {
  CommitNameEditor();
  SaveDialog1.filter = ui::RmpFilter;
  SaveDialog1.defaultExtension = ui::RmpDefaultExtension;
  SaveDialog1.fileName.clear();
  SaveDialog1.initialDir = lastRmpDir;
  if (!SaveDialog1.Execute()) return;
  rmpFileName = ui::WithSaveExtension(SaveDialog1.fileName, SaveDialog1.defaultExtension);
  lastRmpDir = FolderPart(rmpFileName);

  if (catalogue::FirstUncalibratedRow(catalogue) != 0) {
    messages.Show(catalogue::AllMapsCalibratedMessage, "Error");
    return;
  }

  // The build reaches every image through the grid's row selection, which must load: a rename in
  // progress would swallow the first selection.
  StringGrid1->SetRowSelect(true);
  rowSelectLoads = true;
  const rmp::SelectMapFn selectRow =
      [this](int mapIndex, const image::RowsDecodedFn& rowsDecoded) -> const image::WorkingBitmap* {
    {
      // The map's tiles are encoded on worker threads while its picture is decoded.
      const image::RowsDecodedScope hook(imageHost, rowsDecoded);
      StringGrid1->SetRow(mapIndex + 1);
    }
    repaint();
    // A row whose image failed to load leaves the previous map selected: that is no image of this map.
    if (mapIndex >= catalogue.mapCount || catalogue.selectedMap != mapIndex) return nullptr;
    return imageHost.workingBitmap.get();
  };
  rmp::BuildOptions options;
  options.splitMap = [this](const std::string& question) { return AskSplit(this, question); };
  // Every map but the one on screen is read from its file by rows where its format allows.
  const int onScreen =
      imageHost.workingBitmap && !imageHost.workingBitmap->Empty() ? catalogue.selectedMap : -1;
  options.openRows = [this, onScreen](int i) -> std::unique_ptr<image::RowReader> {
    return i == onScreen ? nullptr : image::OpenRowReader(catalogue.ImagePath(i));
  };
  rmp::BuildRmp(catalogue, rmpFileName, messages, progress, selectRow, options);
}

}  // namespace karovel::app
