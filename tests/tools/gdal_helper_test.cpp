// karovel-rmp hands warp and georef to karovel-rmp-gdal, which takes its place: what the user sees is
// the same program, its output and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

namespace karovel::testing {
namespace {

struct ProgramRun {
  int status;
  std::string output;
};

ProgramRun Program(const std::string& arguments) {
  // The program's path is single-quoted so the shell keeps it as one word even with spaces, and
  // "2>&1" folds stderr into the captured text, so messages are checked in the same string as
  // normal output.
  const std::string command = "'" KAROVEL_PROGRAM_DIR "/karovel-rmp' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // A failed popen is reported as status -1 with no output.
  if (!pipe) return {-1, ""};
  std::string out;
  std::array<char, 256> buffer;
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  // pclose returns a raw wait status, and only a normal exit yields its code; a run ended any
  // other way, such as by a signal, becomes -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(GdalCommandsOfTheProgram, AnswerAsTheProgramItself) {
#ifndef KAROVEL_HAS_GDAL
  GTEST_SKIP() << "built without GDAL";
#endif
  for (const std::string command : {"warp", "georef"}) {
    const ProgramRun help = Program(command + " --help");
    EXPECT_EQ(help.status, 0) << help.output;
    // rfind from position 0 only matches at the start, so this asks whether the help text begins
    // with the usage line, e.g. "usage: karovel-rmp warp -o OUT.gmap".
    EXPECT_EQ(help.output.rfind("usage: karovel-rmp " + command + " -o OUT.gmap", 0), 0u) << help.output;
    // With no operands each command reports a usage error, status 2.
    EXPECT_EQ(Program(command).status, 2);
  }
  TempDir dir;
  const ProgramRun missing =
      Program("georef -o '" + dir.File("out.gmap") + "' '" + dir.File("none.tif") + "'");
  // A missing input is a run failure, status 1, and the message names the file.
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("none.tif"), std::string::npos) << missing.output;
}

}  // namespace
}  // namespace karovel::testing
