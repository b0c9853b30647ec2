#include "app/open_files.h"

#include <stdexcept>

#include "app/tform1.h"
#include "mapfiles/load_map_files.h"

namespace karovel::app {

bool PresetFileDialog::Execute() {
  if (preset) {
    files = std::move(*preset);
    preset.reset();
    if (files.empty()) return false;
    fileName = files.front();
    return true;
  }
  // The real dialog opens with this dialog's settings and leaves its answer here.
  asks_.filter = filter;
  asks_.defaultExtension = defaultExtension;
  asks_.fileName = fileName;
  asks_.initialDir = initialDir;
  asks_.files = files;
  if (!asks_.Execute()) return false;
  fileName = asks_.fileName;
  files = asks_.files;
  return true;
}

namespace {

// Whatever the import does, the preset never outlives it.
struct PresetFor {
  PresetFor(PresetFileDialog& dialog, std::vector<std::string> files) : dialog(dialog) {
    dialog.preset = std::move(files);
  }
  ~PresetFor() { dialog.preset.reset(); }
  PresetFor(const PresetFor&) = delete;
  PresetFor& operator=(const PresetFor&) = delete;
  PresetFileDialog& dialog;
};

}  // namespace

void OpenFiles(TForm1& form, PresetFileDialog& openDialog, const std::vector<std::string>& files) {
  if (&form.OpenDialog1 != &openDialog) throw std::logic_error("OpenFiles needs the form's open dialog");
  const auto isMapFile = [](const std::string& file) {
    // The import command's own test: the extension ".gmap" or ".map" in any letter case. Any other
    // file is offered as a picture, whose loader names it in its message when it is none, so that no
    // file given is passed over in silence.
    return mapfiles::KindOfMapFile(file) != mapfiles::MapFileKind::None;
  };
  for (size_t first = 0; first < files.size();) {
    const bool maps = isMapFile(files[first]);
    size_t end = first + 1;
    while (end < files.size() && isMapFile(files[end]) == maps) ++end;
    std::vector<std::string> run(files.begin() + long(first), files.begin() + long(end));
    // Each run is a command of its own, given once the one before has ended: a file that fails shows
    // its message and the next run goes on.
    form.WhenIdle([&form, &openDialog, maps, run = std::move(run)]() mutable {
      PresetFor answer(openDialog, std::move(run));
      if (maps)
        form.I1Click();
      else
        form.ImportImages1Click();
    });
    first = end;
  }
}

}  // namespace karovel::app
