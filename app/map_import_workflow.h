#pragma once
// Import Map(s)'s work on one map file: read on a job's worker into a copy of the catalogue, the pictures
// of its maps decoded there; the window joins the maps it added. Toolkit-free (see app/workflow.h).
#include <optional>
#include <string>
#include <utility>

#include "base/message_sink.h"
#include "base/progress.h"
#include "catalogue/map_catalogue.h"
#include "image/image_loader.h"
#include "ui/view_zoom.h"

namespace karovel::app {

// Passes every message on, but says once per command that the list is full: a long import into a full
// list would otherwise raise the same box for every file or record.
class FullOnceSink : public MessageSink {
 public:
  explicit FullOnceSink(MessageSink& target) : target_(target) {}
  void Show(const std::string& text, const std::string& caption) override;
  bool full = false;

 private:
  MessageSink& target_;
};

// One map file read on the worker into a copy of the catalogue, the pictures of its maps decoded there.
struct MapFileJob {
  catalogue::MapCatalogue catalogue;
  std::string file;
  int viewWidth = 0, viewHeight = 0;
  RecordingMessageSink messages;  // shown on the window's thread, in order, when the job ends
  image::ImageHost host;          // keeps the last picture decoded
  ui::ReducedCopies copies;       // of that picture, when it may be shown zoomed out
  // An Ozi map its corners cannot place: the georeferenced import takes it on the window's thread.
  std::optional<std::pair<std::string, std::string>> georeferenced;  // file, cause
};

void ReadMapFileOnWorker(MapFileJob& job, Progress& progress);

}  // namespace karovel::app
