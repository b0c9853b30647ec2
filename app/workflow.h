#pragma once
// What the window's workflows share. A workflow is one long piece of work (an import, a warp, a build):
// planned on the window's thread with whatever the user must answer first, run by a job on copies of
// the document's state, and its result and recorded messages taken back on the window's thread. The
// workflow files (*_workflow.h) include no toolkit: questions reach them as interfaces or callbacks.
#include "base/progress.h"
#include "catalogue/map_catalogue.h"

namespace karovel::app {

// A copy of the catalogue for a job's worker: none of the window's callbacks may run there.
catalogue::MapCatalogue WorkerCopy(const catalogue::MapCatalogue& catalogue);

// The bar from 0, shown until the job ends (the window hides it then).
void ShowFromZero(Progress& progress);

}  // namespace karovel::app
