#pragma once
// The window program's command line: files to open, --version and --help. It is read twice: before
// the application starts, so that --version and --help need no display, and after Qt has taken its own
// options (-platform, -style and the like) out, when anything else starting with '-' is wrong.
#include <string>
#include <vector>

namespace karovel::app {

extern const char* const CommandLineUsage;

struct CommandLine {
  enum class Action { Run, Version, Help, Wrong };
  Action action = Action::Run;
  std::vector<std::string> files;  // absolute, in the order given
  std::string complaint;           // for Wrong: what was wrong
};

// args: the arguments after the program name. "--" ends the options; relative file names are taken
// from currentDir, as the file dialog would give them.
CommandLine ReadCommandLine(const std::vector<std::string>& args, const std::string& currentDir);

// The absolute, lexically normal form of path seen from currentDir.
std::string AbsolutePath(const std::string& path, const std::string& currentDir);

}  // namespace karovel::app
