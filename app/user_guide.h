#pragma once
// Where the user guide is: installed beside the program, or in the source tree when the program runs
// from the build folder it was built in.
#include <string>

namespace karovel::app {

struct GuidePlaces {
  std::string buildBinDir;          // the build folder's bin/
  std::string sourceGuide;          // the guide in the source tree
  std::string installedFromBinDir;  // the installed guide, relative to the installed program's folder
};

// The guide for a program in programDir.
std::string ChooseUserGuide(const std::string& programDir, const GuidePlaces& places);

// The guide for this program (needs the application object).
std::string UserGuidePath();

}  // namespace karovel::app
