#!/usr/bin/env bash
# Renders the gallery: every view in tools/gallery/*.view is a timed input
# script (docs/running.md) whose `capture` steps name the pictures, played by
# the release build in a window; the pictures go to docs/gallery/.
#
#   tools/gallery.sh                 # every view
#   tools/gallery.sh junction poses  # only these (names without .view)
#
# A view's line "# options: ..." gives the game's options for its run
# (--level 9, --scene Poses); --data-dir is a fresh folder each run. Without a
# display the runs go on a virtual one (xvfb-run). KELBROOK_BIN picks another
# binary; KELBROOK_GALLERY_DIR another folder for the pictures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${KELBROOK_BIN:-$root/build/release/kelbrook}"
out="${KELBROOK_GALLERY_DIR:-$root/docs/gallery}"
if [[ ! -x "$bin" ]]; then
    echo "gallery: no game at $bin (cmake --preset release && cmake --build build/release -j 5)" >&2
    exit 2
fi
views=()
if [[ $# -eq 0 ]]; then
    views=("$root"/tools/gallery/*.view)
else
    for name in "$@"; do
        [[ "$name" =~ ^[A-Za-z0-9_-]+$ ]] || { echo "gallery: '$name' is not a view's name" >&2; exit 2; }
        f="$root/tools/gallery/$name.view"
        [[ -f "$f" ]] || { echo "gallery: no view $f" >&2; exit 2; }
        views+=("$f")
    done
fi
display=()
if [[ -z "${DISPLAY:-}" ]]; then
    command -v xvfb-run >/dev/null || { echo "gallery: no display and no xvfb-run (apt-get install xvfb)" >&2; exit 2; }
    display=(xvfb-run -a -s "-screen 0 1280x720x24")
fi
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
for view in "${views[@]}"; do
    name="$(basename "$view" .view)"
    # The options line: words only, no shell in them.
    read -r -a options <<<"$(sed -n 's/^# options: *//p' "$view" | head -n 1)"
    data="$work/$name"
    mkdir -p "$data"
    echo "gallery: $name (${options[*]:-no options})"
    if ! SDL_AUDIODRIVER=dummy "${display[@]}" "$bin" "${options[@]}" --width 1280 --height 720 \
        --script "$view" --data-dir "$data" --seconds 120 >"$data/run.log" 2>&1; then
        echo "gallery: $name failed; its log:" >&2
        tail -n 20 "$data/run.log" >&2
        failed=1
        continue
    fi
    # The pictures the view asked for, each where the game wrote it.
    while read -r picture; do
        if [[ -f "$data/$picture" ]]; then
            cp "$data/$picture" "$out/$picture"
            echo "  $out/$picture"
        else
            echo "gallery: $name did not write $picture" >&2
            failed=1
        fi
    done < <(awk '$2 == "capture" { print $3 }' "$view")
done
exit "$failed"
