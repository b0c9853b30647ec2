#!/usr/bin/env bash
# Builds only the window tests and the RMP tests with ThreadSanitizer into build-tsan/ (or
# $TSAN_BUILD_DIR) and runs them: the jobs on the worker thread, the tile encoders and the progress
# posted to the window's thread must show no data race.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${JOBS:-$(nproc)}

"$root/scripts/install.sh"

tsan="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DKAROVEL_TESTS=ON >/dev/null
cmake --build "$build" --parallel "$jobs" --target rmp_tests ui_tests

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp}
"$build/bin/rmp_tests" --gtest_brief=1
"$build/bin/ui_tests" --gtest_brief=1
