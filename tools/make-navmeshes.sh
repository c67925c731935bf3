#!/usr/bin/env bash
# The city's navigation meshes, made at build time and shipped beside the
# program (assets/navmesh/<key>.bin), so that a first run reads its level's
# mesh instead of building it: the game starts each level headless for two
# frames in a scratch data folder, and the meshes it built are copied over.
# A level whose geometry changes later only misses its file, and builds.
#   tools/make-navmeshes.sh <kelbrook> <assets folder>
set -euo pipefail
game=$1
out=$2/navmesh
scratch=$(mktemp -d)
# The game reads the meshes already shipped beside it and would build none:
# set them aside while it builds, and put them back if the build fails.
rm -rf "$out.old"
[ -d "$out" ] && mv "$out" "$out.old"
trap 'rm -rf "$scratch"; [ -d "$out" ] || { [ -d "$out.old" ] && mv "$out.old" "$out"; }' EXIT
for level in 0 1 2 3 4 5 6 7 8 9 10 11; do
  SDL_AUDIODRIVER=dummy "$game" --headless --offline --level "$level" --frames 2 --data-dir "$scratch" >/dev/null 2>"$scratch/level.log" ||
    { cat "$scratch/level.log" >&2; exit 1; }
done
rm -rf "$out.new"
mkdir -p "$out.new"
cp "$scratch"/navmesh/*.bin "$out.new"/
mv "$out.new" "$out"
rm -rf "$out.old"
echo "navigation meshes: $(ls "$out" | wc -l) in $out"
