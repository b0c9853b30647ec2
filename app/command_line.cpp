/*
 * Reads the window program's arguments into an action and absolute file paths. --version and
 * --help end the reading at once. An unknown option marks the line Wrong, but reading goes on.
 * Every other non-empty argument is a file, placed against currentDir by AbsolutePath.
 */
#include "app/command_line.h"

#include <filesystem>

namespace karovel::app {

const char* const CommandLineUsage =
    "usage: karovel [FILE...]\n"
    "       karovel --version | --help\n"
    "\n"
    "Starts the window and imports the given files: map files (.gmap, .map) as \"Import Map(s)\" does,\n"
    "any other file as a picture, as \"Import Image(s)\" does, in the order given.\n"
    "Exit status: 0 normal end, 2 wrong usage.\n";

std::string AbsolutePath(const std::string& path, const std::string& currentDir) {
  const std::filesystem::path given(path);
  // An absolute path is only normalised; currentDir is not used.
  if (given.is_absolute()) return given.lexically_normal().string();
  return (std::filesystem::path(currentDir) / given).lexically_normal().string();
}

CommandLine ReadCommandLine(const std::vector<std::string>& args, const std::string& currentDir) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && arg == "--version") return {CommandLine::Action::Version, {}, {}};
    if (!optionsEnded && (arg == "--help" || arg == "-h")) return {CommandLine::Action::Help, {}, {}};
    // A lone "-" is too short to be an option, so it is taken as a file name.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      // Keep reading: a later --version or --help still wins, as before Qt took its options.
      if (line.action != CommandLine::Action::Wrong) {
        line.action = CommandLine::Action::Wrong;
        line.complaint = "unknown option '" + arg + "'";
      }
      continue;
    }
    if (arg.empty()) continue;
    line.files.push_back(AbsolutePath(arg, currentDir));
  }
  // A wrong line opens nothing, not even the files named before or after the bad option.
  if (line.action == CommandLine::Action::Wrong) line.files.clear();
  return line;
}

}  // namespace karovel::app
