#!/usr/bin/env bash
# Installs what is missing, builds the release build and plays the game.
# Any options are passed to the game (see the README), e.g. ./play.sh --headless --trace
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)" --target kelbrook
exec build/release/kelbrook "$@"
