/*
 * Prepares a job's inputs: a catalogue copy with the window's callbacks cleared for the worker,
 * and the progress bar restarted visibly from zero.
 */
#include "app/workflow.h"

namespace karovel::app {

catalogue::MapCatalogue WorkerCopy(const catalogue::MapCatalogue& catalogue) {
  catalogue::MapCatalogue copy = catalogue;
  copy.grid1.cellChanged = nullptr;
  copy.grid1.rowCountChanged = nullptr;
  copy.grid2.cellChanged = nullptr;
  copy.grid2.rowCountChanged = nullptr;
  copy.imageSize = nullptr;
  copy.imageNotLoaded = nullptr;
  return copy;
}

void ShowFromZero(Progress& progress) {
  progress.progressPercent = 0;
  progress.progressVisible = true;
  progress.UpdateProgress();
}

}  // namespace karovel::app
