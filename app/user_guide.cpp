/*
 * Works out where the user guide is: the copy in the source tree when the program's folder is the
 * build's bin folder, otherwise the installed guide, found relative to the program's folder. The
 * two folders are compared after both are canonicalised.
 */
#include "app/user_guide.h"

#include <QCoreApplication>
#include <filesystem>

namespace karovel::app {

namespace {

std::filesystem::path Canonical(const std::string& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  // When weakly_canonical reports an error, the path is only normalised lexically, so the
  // comparison can still be made.
  return error ? std::filesystem::path(path).lexically_normal() : canonical;
}

}  // namespace

std::string ChooseUserGuide(const std::string& programDir, const GuidePlaces& places) {
  if (!places.buildBinDir.empty() && Canonical(programDir) == Canonical(places.buildBinDir))
    return places.sourceGuide;
  return (std::filesystem::path(programDir) / places.installedFromBinDir).lexically_normal().string();
}

std::string UserGuidePath() {
  // Set by the build for this file alone.
  const GuidePlaces places{KAROVEL_BUILD_BIN_DIR, KAROVEL_SOURCE_GUIDE, KAROVEL_INSTALLED_GUIDE};
  return ChooseUserGuide(QCoreApplication::applicationDirPath().toStdString(), places);
}

}  // namespace karovel::app
