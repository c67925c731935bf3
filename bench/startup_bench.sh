#!/usr/bin/env bash
# Start-up of the real game in a window: the wall time of a run that draws one
# frame and quits, to the main menu and to a level's first frame, with a
# fresh data folder (a first run: cold) and with the same folder again (warm).
# Three runs each, the median printed. Run it on a release build, as the
# frame benchmark runs:
#   LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 taskset -c 0,1 \
#     xvfb-run -a -s "-screen 0 1280x720x24" bench/startup_bench.sh build/release/kelbrook [level]
set -euo pipefail
game=${1:-build/release/kelbrook}
level=${2:-3}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
ms() { # the wall time of one run, in milliseconds
  local t0 t1
  t0=$(date +%s%N)
  "$game" "$@" --frames 1 >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
for what in menu level; do
  cold=() warm=()
  for i in 1 2 3; do
    dir=$(mktemp -d)
    if [ $what = menu ]; then args=(--scene MainMenu); else args=(--level "$level"); fi
    cold+=("$(ms "${args[@]}" --data-dir "$dir")")
    warm+=("$(ms "${args[@]}" --data-dir "$dir")")
    rm -rf "$dir"
  done
  echo "start-up to the first frame, $what: cold $(median "${cold[@]}") ms, warm $(median "${warm[@]}") ms (${cold[*]} / ${warm[*]})"
done
