#!/usr/bin/env bash
# The layer rules of docs/architecture.md ("Who may include whom"), checked
# on every test run. Each rule names the folders it holds for and the
# includes they must not have; keep this list and the doc's the same.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

backend='platform/(bullet|recast|openal|window)/|platform/World\.hpp'
game='(mission|actors|story|frontend|promotion)/'
testcode='(tests|bench|fuzz)/'

# rule <folders (a regex on the path)> <includes refused (a regex on the
# included path)> <what breaking it means>
rule() {
  local where=$1 refused=$2 meaning=$3 f hits
  while IFS= read -r f; do
    [[ $f =~ ^($where) ]] || continue
    if hits=$(grep -nE "#include[[:space:]]*[<\"]($refused)" "$f"); then
      echo "$f $meaning: $hits"
      status=1
    fi
  done < <(git ls-files -co --exclude-standard -- '*.hpp' '*.cpp' '*.h')
}

# The game's scripts reach the world through the engine layer's models only.
rule "$game" "$backend|content/|app/|autoplay/|$testcode" \
  "(game code) reaches past the engine layer's models"
# Content puts the game's scripts and the models together into scenes.
rule 'content/' "$backend|app/|autoplay/|$testcode" \
  "(content) reaches a backend, the program or a tool"
# The engine layer knows no game.
rule 'platform/' "$game|content/|app/|autoplay/|$testcode" \
  "(engine layer) includes game code"
# The autoplay is a player: it sees the game only through the models.
rule 'autoplay/' "$backend|$game|content/|app/|$testcode" \
  "(autoplay) reaches past the engine layer's models"
# Fuzz targets drive their reader directly, in a build without the program
# or the tests' kit.
rule 'fuzz/' "app/|autoplay/|tests/|bench/" \
  "(fuzz target) reaches the program or the test kit"

[ $status -eq 0 ] && echo "layer rules hold"
exit $status
