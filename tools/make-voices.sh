#!/usr/bin/env bash
# Makes the game's sound clips into an audio folder (the build runs this):
#   - every line of assets/voices/lines.tsv as a voice, spoken by espeak-ng in
#     the speaker's voice from assets/voices/speakers.tsv;
#   - the sound effects and music, synthesised with sox: "click", "footsteps",
#     "siren", "siren2", "horn", "cutscene_music" and "asma_cut".
# All clips are 22050 Hz mono 16-bit WAV files, so the game knows their length.
#
# Usage: tools/make-voices.sh LINES.tsv SPEAKERS.tsv OUT_DIR
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 LINES.tsv SPEAKERS.tsv OUT_DIR" >&2
  exit 2
fi
lines=$1
speakers=$2
out=$3

for tool in espeak-ng sox; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-voices: $tool is missing (tools/install-deps.sh installs it)" >&2
    exit 1
  fi
done

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

FORMAT=(-r 22050 -c 1 -b 16)

# ---- voices
declare -A voice pitch speed
while IFS=$'\t' read -r name v p s || [ -n "$name" ]; do
  case "$name" in '' | '#'*) continue ;; esac
  voice[$name]=$v
  pitch[$name]=${p:-50}
  speed[$name]=${s:-165}
done <"$speakers"

# A clip name is a relative path of plain parts.
valid_clip() {
  [[ "$1" =~ ^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)*$ ]]
}

count=0
lineno=0
while IFS=$'\t' read -r clip speaker shown || [ -n "$clip" ]; do
  lineno=$((lineno + 1))
  case "$clip" in '' | '#'*) continue ;; esac
  if ! valid_clip "$clip"; then
    echo "make-voices: $lines:$lineno: '$clip' is not a clip name" >&2
    exit 1
  fi
  if [ -z "${voice[$speaker]+set}" ]; then
    echo "make-voices: $lines:$lineno: speaker '$speaker' has no voice in $speakers" >&2
    exit 1
  fi
  # The voice reads the line without the "Name:" the box shows before it.
  spoken=$(printf '%s' "$shown" | sed -E 's/^[[:space:]]*[A-Za-z0-9]{1,14}[[:space:]]*:[[:space:]]*//')
  target="$out/$clip.wav"
  mkdir -p "$(dirname "$target")"
  if [ -z "${spoken//[[:space:]]/}" ]; then
    sox -n "${FORMAT[@]}" "$target" trim 0 0.3
  else
    # The text goes to espeak-ng on its standard input, never as an option.
    printf '%s' "$spoken" | espeak-ng -v "${voice[$speaker]}" -p "${pitch[$speaker]}" -s "${speed[$speaker]}" \
      -w "$work/raw.wav" --stdin
    sox "$work/raw.wav" "${FORMAT[@]}" "$target" norm -1 pad 0 0.15
  fi
  count=$((count + 1))
done <"$lines"

# ---- sound effects
# A short tick for the buttons.
sox -n "${FORMAT[@]}" "$out/click.wav" synth 0.035 sine 2200 sine 1100 fade 0 0.035 0.03 norm -3

# Two footsteps, a soft low thump each, looping at a walking pace.
sox -n "${FORMAT[@]}" "$work/step.wav" synth 0.09 brownnoise lowpass 500 fade 0.004 0.09 0.08 norm -4
sox "$work/step.wav" "${FORMAT[@]}" "$work/step_pad.wav" pad 0 0.21
sox "$work/step_pad.wav" "$work/step_pad.wav" "${FORMAT[@]}" "$out/footsteps.wav" vol 0.9

# A police wail: up and down over two seconds, and a faster yelp.
sweep() { # sweep FILE SECONDS FROM TO
  sox -n "${FORMAT[@]}" "$1" synth "$2" sine "$3-$4"
}
sweep "$work/wail_up.wav" 1 650 1400
sweep "$work/wail_down.wav" 1 1400 650
sox "$work/wail_up.wav" "$work/wail_down.wav" "${FORMAT[@]}" "$out/siren.wav" vol 0.7
sweep "$work/yelp_up.wav" 0.25 800 1600
sweep "$work/yelp_down.wav" 0.25 1600 800
yelp=()
for _ in 1 2 3 4; do yelp+=("$work/yelp_up.wav" "$work/yelp_down.wav"); done
sox "${yelp[@]}" "${FORMAT[@]}" "$out/siren2.wav" vol 0.7

# A car horn: two detuned squares, softened.
sox -n "${FORMAT[@]}" "$out/horn.wav" synth 0.6 square 392 square 494 vol 0.4 lowpass 1800 fade 0.01 0.6 0.05 norm -4

# The cut-scene music: eight seconds of a plucked minor progression over a
# bass note, looping.
bar() { # bar FILE BASS NOTE1 NOTE2 NOTE3
  local f=$1 bass=$2
  shift 2
  local parts=()
  local i=0
  for n in "$@" "$@"; do
    sox -n "${FORMAT[@]}" "$work/n$i.wav" synth 0.333 pluck "$n" fade 0 0.333 0.2
    parts+=("$work/n$i.wav")
    i=$((i + 1))
  done
  sox "${parts[@]}" "${FORMAT[@]}" "$work/arp.wav"
  sox -n "${FORMAT[@]}" "$work/bass.wav" synth 2 sine "$bass" fade 0.05 2 0.4 vol 0.5
  sox -m "$work/arp.wav" "$work/bass.wav" "${FORMAT[@]}" "$f"
}
bar "$work/bar1.wav" A2 A3 C4 E4
bar "$work/bar2.wav" F2 F3 A3 C4
bar "$work/bar3.wav" C3 G3 C4 E4
bar "$work/bar4.wav" E2 E3 G#3 B3
sox "$work"/bar1.wav "$work"/bar2.wav "$work"/bar3.wav "$work"/bar4.wav "${FORMAT[@]}" "$out/cutscene_music.wav" norm -6

# "asma_cut", the music the driving screens load by that name: brighter, in
# a major key, eight seconds looping.
bar "$work/bar5.wav" C3 C4 E4 G4
bar "$work/bar6.wav" G2 B3 D4 G4
bar "$work/bar7.wav" A2 A3 C4 E4
bar "$work/bar8.wav" F2 F3 A3 C4
sox "$work"/bar5.wav "$work"/bar6.wav "$work"/bar7.wav "$work"/bar8.wav "${FORMAT[@]}" "$out/asma_cut.wav" norm -6

echo "make-voices: $count voices, 5 sound effects and 2 pieces of music in $out"
