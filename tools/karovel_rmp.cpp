// karovel-rmp: the batch companion of the window program; it reuses the core and shows no dialogs.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#ifdef KAROVEL_GDAL_HELPER
#include <unistd.h>
#endif

#include "base/version.h"
#include "tools/commands.h"

namespace {

// The usage goes to stdout with exit 0 when help is asked for, and to stderr with exit 2 when no
// command or an unknown one is given.
const char* const kUsage =
    "usage: karovel-rmp COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  image FILE... [--ppm OUT]       load images as the window does; print path, family, size\n"
    "  maps FILE...                    read .gmap and .map files; print the maps as a .gmap file\n"
    "  build -o OUT.rmp FILE...        write the RMP file of the maps in the given map files\n"
    "  inspect FILE.rmp [--extract DIR]  list and check the members of an RMP file\n"
    "  maps --residuals FILE...        per reference point, how far the calibration misses it\n"
    "  warp -o OUT.gmap FILE...        warp maps with 3 or more points north-up (GeoTIFF beside each)\n"
    "  georef -o OUT.gmap IMAGE...     georeferenced pictures (GeoTIFF, world files) as calibrated maps\n"
    "  grid --crs S --interval D --point PX,PY,E,N... IMAGE  a sheet's printed grid as IMAGE.points\n"
    "\n"
    "'karovel-rmp COMMAND --help' tells more; 'karovel-rmp --version' prints the version.\n"
    "Exit status: 0 success, 1 an error was shown, 2 wrong usage.\n";

#ifdef KAROVEL_GDAL_HELPER
// Runs the command in karovel-rmp-gdal (beside this program in a build folder, else where the install
// puts it), which replaces this process; returns only when it cannot be started.
int RunInGdalHelper(char** argv) {
  std::error_code error;
  // With the error_code overload a failed read_symlink throws nothing and yields an empty path, so
  // bin is empty and both helper names are tried as paths relative to the working folder.
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  // execv returns only when it fails, so the loop moves on to the next candidate; the first that
  // starts replaces this process and gets the whole argv, program name and command included.
  for (const std::filesystem::path& helper : {bin / "karovel-rmp-gdal", bin / KAROVEL_GDAL_HELPER})
    execv(helper.c_str(), argv);
  // errno still holds the cause left by the last execv tried.
  std::cerr << "karovel-rmp: cannot start karovel-rmp-gdal, which runs the " << argv[1]
            << " command: " << std::strerror(errno) << "\n";
  return 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // A command name is required; "karovel-rmp" alone prints the usage as a usage error.
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = argv[1];
  // Help and version are handled before any command runs, so "karovel-rmp help" never reaches a
  // command's own parser.
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "karovel-rmp " KAROVEL_VERSION "\n";
    return 0;
  }
  // Args leaves out the program and command names: "karovel-rmp build -o a.rmp x.gmap" gives
  // {"-o", "a.rmp", "x.gmap"}.
  karovel::tools::Args args(argv + 2, argv + argc);
  try {
    if (command == "image") return karovel::tools::RunImage(args);
    if (command == "maps") return karovel::tools::RunMaps(args);
    if (command == "build") return karovel::tools::RunBuild(args);
    if (command == "inspect") return karovel::tools::RunInspect(args);
#ifdef KAROVEL_GDAL_HELPER
    // The helper is given argv, not args, because it parses the command line itself, starting from
    // the command name.
    if (command == "warp" || command == "georef" || command == "grid") return RunInGdalHelper(argv);
#else
    if (command == "warp") return karovel::tools::RunWarp(args);
    if (command == "georef") return karovel::tools::RunGeoref(args);
    if (command == "grid") return karovel::tools::RunGrid(args);
#endif
  } catch (const std::exception& e) {
    // Platform errors end the command, as the window's general error display does.
    std::cerr << "Error: " << e.what() << "\n";
    return 1;
  }
  // Reached only when no command matched, since every matching branch returns.
  std::cerr << "karovel-rmp: unknown command '" << command << "'\n" << kUsage;
  return 2;
}
