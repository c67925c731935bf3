#!/usr/bin/env bash
# Frame times of the real game as a player sees them: the autoplay plays a
# level in the window (straight into it, the patrol saloon) and the game's own
# frame log (--frame-log) is read back: median, 95th and 99th percentile and
# worst frame, the mean render scale, and the median draw calls and
# triangles a frame, in the avenue (level 3), the police station (level 1)
# and the convoy (level 4), at 1280x720 and 1920x1080, with the city's
# traffic none, normal and heavy. The first 2 seconds (the level loading)
# are left out.
#
#   LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 taskset -c 0,1 \
#     xvfb-run -a -s "-screen 0 1920x1080x24" bench/frame_bench.sh build/release/kelbrook [seconds] [other-game]
#
# With a second game, each run of the first is followed by the same run of
# the second (A, B, A, B...), so a shared machine's swings fall on both
# alike; the game column says which.
#
# KELBROOK_FRAME_ARGS adds options to every run (for example
# "--render-scale 100" for the full picture, "--shadows");
# KELBROOK_FRAME_SIZES, KELBROOK_FRAME_PLACES and KELBROOK_FRAME_TRAFFIC
# choose fewer of each ("1280x720", "avenue convoy", "normal").
set -euo pipefail
game=${1:-build/release/kelbrook}
seconds=${2:-30}
other=${3:-}
sizes=${KELBROOK_FRAME_SIZES:-1280x720 1920x1080}
places=${KELBROOK_FRAME_PLACES:-avenue station convoy}
traffics=${KELBROOK_FRAME_TRAFFIC:-none normal heavy}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
levelOf() { case $1 in avenue) echo 3 ;; station) echo 1 ;; convoy) echo 4 ;; *) echo "frame_bench: no place '$1'" >&2; exit 2 ;; esac; }
printf '%-5s %-10s %-8s %-7s %7s %7s %7s %7s %6s %6s %9s\n' game size place traffic median p95 p99 worst scale calls triangles
one() { # game label size place traffic
  local bin=$1 label=$2 size=$3 place=$4 traffic=$5 level dir n scale
  level=$(levelOf "$place")
  dir=$(mktemp -d)
  # shellcheck disable=SC2086
  "$bin" --autoplay --autoplay-start level --autoplay-levels "$level" --autoplay-vehicle 1 --offline \
    --width "${size%x*}" --height "${size#*x}" --no-vsync --seconds "$seconds" --frame-log "$dir/frames.tsv" \
    --traffic "$traffic" --data-dir "$dir" ${KELBROOK_FRAME_ARGS:-} >/dev/null 2>&1 || true
  # The frames after the first 2 seconds: time, scale, draw calls, triangles.
  awk 'NR > 1 { t += $2; if (t >= 2000) print $2, $3, $4, $5 }' "$dir/frames.tsv" > "$dir/kept" 2>/dev/null || true
  n=$(wc -l < "$dir/kept")
  if [ "$n" -eq 0 ]; then
    printf '%-5s %-10s %-8s %-7s no frames\n' "$label" "$size" "$place" "$traffic"
  else
    # The nearest-rank percentile p (0 to 1) of column c.
    pct() { cut -d' ' -f"$2" "$dir/kept" | sort -g | awk -v p="$1" -v n="$n" '
      { a[NR] = $1 } END { k = int(p * n + 0.999999); if (k < 1) k = 1; if (k > n) k = n; print a[k] }'; }
    scale=$(awk '{ s += $2 } END { printf "%.2f", s / NR }' "$dir/kept")
    printf '%-5s %-10s %-8s %-7s %7.1f %7.1f %7.1f %7.1f %6s %6d %9d\n' "$label" "$size" "$place" "$traffic" \
      "$(pct 0.5 1)" "$(pct 0.95 1)" "$(pct 0.99 1)" "$(pct 1 1)" "$scale" "$(pct 0.5 3)" "$(pct 0.5 4)"
  fi
  rm -rf "$dir"
}
for size in $sizes; do
  for place in $places; do
    for traffic in $traffics; do
      one "$game" A "$size" "$place" "$traffic"
      [ -z "$other" ] || one "$other" B "$size" "$place" "$traffic"
    done
  done
done
