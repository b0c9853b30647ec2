#pragma once
// Files coming into the window: the open dialogs' answers, files dropped on the window and files named
// on the command line (the desktop entry's %F, "Open with") all go through TForm1::OpenFiles, which
// starts one import per run of files of one kind.
#include <string>
#include <vector>

namespace karovel::app {

// How the files given are read: by their names in the order given; by their names, the pictures first
// (a drop, whose order is the file manager's and not the user's); or all by the import the user chose.
enum class FilesAs { ByName, PicturesFirst, Pictures, MapFiles };

// A run of files that one import reads, one after another.
struct FileRun {
  bool mapFiles = false;  // Import Map(s)'s reading; else Import Image(s)'s
  std::vector<std::string> files;
};

// files cut into runs of one kind. By name, the map files are those with the
// extension ".gmap" or ".map" in any letter case; any other file is offered as a picture, whose loader
// names it in its message when it is none, so that no file given is passed over in silence.
std::vector<FileRun> FileRuns(const std::vector<std::string>& files, FilesAs as);

}  // namespace karovel::app
