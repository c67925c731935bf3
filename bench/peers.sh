#!/usr/bin/env bash
# Kelbrook beside its peers on the same cores and display: SuperTuxKart and
# TORCS, where they are installed from Debian (this script installs nothing
# and skips a peer that is missing). Each game plays for the same time in a
# window of the same size, in turns with Kelbrook (two rounds), with Mesa's
# frame-time counter dumped to a file (GALLIUM_HUD_DUMP_DIR); printed: the
# median and 99th percentile frame time, the peak memory, and the ratio of
# each to Kelbrook's. Run it as the frame benchmark runs:
#   LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 taskset -c 0,1 \
#     xvfb-run -a -s "-screen 0 1280x720x24" bench/peers.sh build/release/kelbrook [seconds]
# Read the ratios with the scenes' triangles and shaded fragments a frame in
# mind: GALLIUM_HUD can dump those too (add "primitives-generated" and
# "ps-invocations" to KB_PEERS_HUD).
set -uo pipefail
game=${1:-build/release/kelbrook}
seconds=${2:-30}
hud=${KB_PEERS_HUD:-frametime}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
declare -A cmds
cmds[kelbrook]="$game --autoplay --autoplay-start level --autoplay-levels 3 --autoplay-vehicle 1 --offline --no-vsync --width 1280 --height 720 --data-dir @DIR@"
command -v supertuxkart >/dev/null &&
  cmds[supertuxkart]="supertuxkart --no-start-screen --race-now --track=cocoa_temple --laps=9 --numkarts=4 --screensize=1280x720 --windowed"
command -v torcs >/dev/null && cmds[torcs]="torcs -r /usr/share/games/torcs/config/raceman/quickrace.xml"
[ ${#cmds[@]} -gt 1 ] || echo "peers: neither supertuxkart nor torcs is installed; Kelbrook alone"

declare -A median p99 peak
run() { # name: one timed run, its frame times appended to the name's list
  local name=$1 dir
  dir=$(mktemp -d)
  local cmd=${cmds[$name]//@DIR@/$dir}
  # shellcheck disable=SC2086
  GALLIUM_HUD=$hud GALLIUM_HUD_DUMP_DIR=$dir /usr/bin/time -f %M -o "$dir/peak" timeout "$seconds" $cmd >/dev/null 2>&1
  # One value a line, in milliseconds, in "frametime_(ms)".
  local dump
  for dump in "$dir"/frametime*; do [ -f "$dump" ] && cat "$dump" >>"/tmp/peers.$name.$$"; done
  local kb
  kb=$(tail -1 "$dir/peak" 2>/dev/null)
  [[ $kb =~ ^[0-9]+$ ]] && [ "$kb" -gt "${peak[$name]:-0}" ] && peak[$name]=$kb
  rm -rf "$dir"
}
for round in 1 2; do
  for name in "${!cmds[@]}"; do
    run kelbrook
    [ "$name" = kelbrook ] || run "$name"
  done
done
pct() { sort -g "$1" | awk -v p="$2" '{ a[NR] = $1 } END { if (!NR) { print 0; exit } k = int(p * NR + 0.999999); if (k < 1) k = 1; print a[k] }'; }
printf '%-13s %10s %10s %10s %8s %8s %8s\n' game median_ms p99_ms peak_MiB ratio_med ratio_p99 ratio_mem
for name in kelbrook "${!cmds[@]}"; do
  [ "$name" = kelbrook ] && [ -n "${done_kb:-}" ] && continue
  [ "$name" = kelbrook ] && done_kb=1
  f="/tmp/peers.$name.$$"
  [ -s "$f" ] || { printf '%-13s no frame times (is GALLIUM_HUD supported here?)\n' "$name"; continue; }
  median[$name]=$(pct "$f" 0.5)
  p99[$name]=$(pct "$f" 0.99)
  printf '%-13s %10.1f %10.1f %10.0f %8.2f %8.2f %8.2f\n' "$name" "${median[$name]}" "${p99[$name]}" \
    "$(( ${peak[$name]:-0} / 1024 ))" \
    "$(awk -v a="${median[$name]}" -v b="${median[kelbrook]}" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
    "$(awk -v a="${p99[$name]}" -v b="${p99[kelbrook]}" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
    "$(awk -v a="${peak[$name]:-0}" -v b="${peak[kelbrook]:-0}" 'BEGIN { print (b > 0 ? a / b : 0) }')"
done
rm -f /tmp/peers.*.$$
