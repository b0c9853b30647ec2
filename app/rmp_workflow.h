#pragma once
// Create RMP's work: every calibrated map into one RMP file, built by a job on a copy of the catalogue.
// The window asks for the file and the splits first (its dialogs) and shows the messages and the line
// saying what was written when the job has ended. Toolkit-free (see app/workflow.h).
#include <functional>
#include <memory>
#include <string>

#include "app/rmp_options_dialog.h"
#include "base/message_sink.h"
#include "base/progress.h"
#include "catalogue/map_catalogue.h"
#include "image/image_loader.h"
#include "rmp/layer_plan.h"

namespace karovel::app {

constexpr const char* RmpCancelledLine = "Create RMP cancelled: no file was written";

// What the build needs, copied from the document, and what it leaves for the window.
struct RmpJob {
  catalogue::MapCatalogue catalogue;
  std::string path;
  RecordingMessageSink messages;  // shown on the window's thread, in order, when the job ends
  image::ImageHost host;          // the pictures the build decodes whole
  RmpChoices choices;
  rmp::LayerPlan plan;  // the layers written
  bool written = false;
};

// The build of the catalogue's maps into path with choices, checked and asked before its job: a map not
// calibrated or an output that is an input is refused (said to messages), and each map past one layer
// is asked about through askSplit ("Write it as <L> layers?"), in order, up to the first the build will
// refuse. Nothing when refused or the user said no.
std::shared_ptr<RmpJob> PlanRmpBuild(const catalogue::MapCatalogue& catalogue, const std::string& path,
                                     const RmpChoices& choices,
                                     const std::function<bool(const std::string& question)>& askSplit,
                                     MessageSink& messages);
// The build on the worker; the splits were asked before the job.
void BuildOnWorker(RmpJob& job, Progress& progress);

// "Wrote <file>: ... in layers topo1, topo2": the summary names the layers the file holds.
std::string WrittenLine(const std::string& path, const rmp::LayerPlan& plan);

}  // namespace karovel::app
