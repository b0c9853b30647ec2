#pragma once
// Opening the files named on the command line (the desktop entry's %F, "Open with"): they go through
// the two import commands exactly as if the user had chosen them in the open dialog.
#include <optional>
#include <string>
#include <vector>

#include "ui/file_dialog.h"

namespace karovel::app {

class TForm1;

// The window's open dialog, which can be given the answer of its next use instead of asking.
class PresetFileDialog : public ui::FileDialog {
 public:
  explicit PresetFileDialog(ui::FileDialog& asks) : asks_(asks) {}
  // The files the next Execute answers with, without showing anything.
  std::optional<std::vector<std::string>> preset;
  bool Execute() override;

 private:
  ui::FileDialog& asks_;
};

// Imports files in the order given: each run of map files (".gmap", ".map") by "Import Map(s)", each
// run of other files by "Import Image(s)". openDialog must be the form's open dialog.
void OpenFiles(TForm1& form, PresetFileDialog& openDialog, const std::vector<std::string>& files);

}  // namespace karovel::app
