#!/usr/bin/env bash
# Builds the Debian package of both programs with CPack from the normal build folder build/ (or
# $BUILD_DIR), building only the two programs there; prints the package's path on the last line.
# The package's dependencies are the libraries the programs link, as dpkg-shlibdeps finds them.
# Extra arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

# dpkg-shlibdeps (dpkg-dev) and file, which CPack uses to find the programs' libraries.
"$root/scripts/install.sh" dpkg-dev file
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target karovel karovel-rmp >&2
mkdir -p "$build/package"
rm -f "$build"/package/*.deb
if ! (cd "$build" && cpack -G DEB >"$build/package/cpack.log" 2>&1); then
  cat "$build/package/cpack.log" >&2
  exit 1
fi
packages=("$build"/package/*.deb)
if [[ ${#packages[@]} -ne 1 || ! -f ${packages[0]} ]]; then
  echo "package.sh: CPack wrote no package into $build/package" >&2
  exit 1
fi
echo "${packages[0]}"
