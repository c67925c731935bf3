#!/usr/bin/env bash
# The layer rules, checked on every test run:
#  - the game's scripts (mission/ actors/ story/ frontend/ promotion/) never
#    include a backend (platform/bullet, platform/recast, platform/openal,
#    platform/window) or
#    the installers that pull them in (platform/World.hpp);
#  - platform/ never includes the game's code or its content;
#  - autoplay/ (a player-side tool) sees the game only through the engine
#    layer's models: no game code, no content, no backend.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
game='^(mission|actors|story|frontend|promotion)/'
backend='#include[[:space:]]*[<"]platform/(bullet|recast|openal|window)/|#include[[:space:]]*[<"]platform/World\.hpp'
gamecode='#include[[:space:]]*[<"](mission|actors|story|frontend|promotion|content|app|autoplay)/'
while IFS= read -r f; do
  if [[ $f =~ $game ]]; then
    if hits=$(grep -nE "$backend" "$f"); then
      echo "$f reaches a backend directly: $hits"; status=1
    fi
  fi
  if [[ $f == autoplay/* ]]; then
    if hits=$(grep -nE "$backend|#include[[:space:]]*[<\"](mission|actors|story|frontend|promotion|content|app)/" "$f"); then
      echo "$f (autoplay) reaches past the engine layer's models: $hits"; status=1
    fi
  fi
  if [[ $f == platform/* ]]; then
    if hits=$(grep -nE "$gamecode" "$f"); then
      echo "$f (engine layer) includes game code: $hits"; status=1
    fi
  fi
done < <(git ls-files -co --exclude-standard -- '*.hpp' '*.cpp' '*.h')
[ $status -eq 0 ] && echo "layer rules hold"
exit $status
