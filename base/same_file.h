#pragma once
// Whether two paths name one file as the system sees it, and the checks every command makes on the
// files it will write before it writes any: no output replaces an input or another output of the same
// run, and every output's folder takes a file.
#include <optional>
#include <string>
#include <vector>

namespace karovel {

// The files one run reads and the files it will write, as the user named them (relative, with "./",
// through links: all the same).
struct RunFiles {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// True when a and b are one file: the same device and inode when both exist; otherwise the same name in
// the same folder (links and ".." resolved), compared without regard to case on a folder that ignores
// case.
bool SameFile(const std::string& a, const std::string& b);

// The first output that is one of the inputs, or that an earlier output also names, as a sentence that
// names both files; nothing when every output is a file of its own.
std::optional<std::string> OutputClash(const RunFiles& files);

// Why no file can be written at path (its folder is missing, is not a folder or takes no file, or path is
// a folder), as a sentence naming the file and the cause; nothing when it can be.
std::optional<std::string> UnwritableOutput(const std::string& path);

// OutputClash, then UnwritableOutput of each output: the first problem, or nothing.
std::optional<std::string> OutputProblem(const RunFiles& files);

}  // namespace karovel
