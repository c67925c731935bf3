#!/usr/bin/env bash
# Installs what is missing, builds the debug build (AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors) and runs every test on it,
# then builds the navigation, physics and vehicle tests under
# ThreadSanitizer (the navigation mesh is built on several threads) and runs
# them. Window tests run on a virtual display (Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
jobs=$(nproc)
cmake --preset debug
cmake --build build/debug -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_AUDIODRIVER=dummy
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x720x24" ctest --test-dir build/debug --output-on-failure -j "$jobs"
else
  ctest --test-dir build/debug --output-on-failure -j "$jobs"
fi
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
