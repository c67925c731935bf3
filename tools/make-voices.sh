#!/usr/bin/env bash
# Makes the game's sound clips into an audio folder (the build runs this):
#   - every line of assets/voices/lines.tsv as a voice, spoken by espeak-ng in
#     the speaker's voice from assets/voices/speakers.tsv;
#   - the sound effects, engines, ambience and music, synthesised with sox:
#     "click", "footsteps", "siren", "siren2", "horn", "cutscene_music",
#     "asma_cut", the engine loops "engine_car", "engine_bike", "engine_van",
#     "tyre_squeal", "thump", "door", one step on each ground ("step_pavement",
#     "step_road", "step_grass", "step_indoor"), the beds "ambience_avenue",
#     "ambience_park", "ambience_room", the menu's "music/menu_theme", and the
#     cues "cue_parked", "cue_ticket", "cue_win" and "cue_fail".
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
# a major key, eight seconds looping; soft and dull enough to drive under.
bar "$work/bar5.wav" C3 C4 E4 G4
bar "$work/bar6.wav" G2 B3 D4 G4
bar "$work/bar7.wav" A2 A3 C4 E4
bar "$work/bar8.wav" F2 F3 A3 C4
sox "$work"/bar5.wav "$work"/bar6.wav "$work"/bar7.wav "$work"/bar8.wav "${FORMAT[@]}" "$out/asma_cut.wav" lowpass 2500 norm -10

# The menu's theme: sixteen seconds, the two progressions one after the other
# over a slow pulse.
mkdir -p "$out/music"
sox "$work"/bar1.wav "$work"/bar2.wav "$work"/bar5.wav "$work"/bar6.wav "$work"/bar3.wav "$work"/bar4.wav \
  "$work"/bar7.wav "$work"/bar8.wav "${FORMAT[@]}" "$work/theme.wav"
sox -n "${FORMAT[@]}" "$work/pulse.wav" synth 16 sine 55 tremolo 2 90 vol 0.25
sox -m "$work/theme.wav" "$work/pulse.wav" "${FORMAT[@]}" "$out/music/menu_theme.wav" norm -6

# ---- engines: one second loops of whole cycles (every frequency a whole
# number of hertz), cut from the middle of two seconds so no filter starts
# in them. The game changes their pitch with the engine's speed. A car's
# low four-stroke rumble; the bike higher and buzzier, firing faster; the
# bus and van deeper and duller.
engine() { # engine NAME BASE_WAVE BASE_HZ SECOND_WAVE SECOND_HZ LOWPASS FIRING_HZ
  sox -n "${FORMAT[@]}" "$work/e1.wav" synth 2 "$2" "$3"
  sox -n "${FORMAT[@]}" "$work/e2.wav" synth 2 "$4" "$5" vol 0.35
  sox -n "${FORMAT[@]}" "$work/e3.wav" synth 2 brownnoise vol 0.08
  sox -m "$work/e1.wav" "$work/e2.wav" "$work/e3.wav" "${FORMAT[@]}" "$work/e.wav"
  sox "$work/e.wav" "${FORMAT[@]}" "$out/$1.wav" lowpass "$6" tremolo "$7" 45 trim 0.5 1 norm -3
}
engine engine_car sawtooth 50 square 100 700 25
engine engine_bike square 85 sawtooth 170 2500 42
engine engine_van sawtooth 35 sine 70 450 17

# ---- effects
# Tyres squealing: a high, wavering whine with some hiss.
sox -n "${FORMAT[@]}" "$work/sq1.wav" synth 1.2 sine 1900 sine 2350 tremolo 13 30
sox -n "${FORMAT[@]}" "$work/sq2.wav" synth 1.2 pinknoise highpass 1500 vol 0.25
sox -m "$work/sq1.wav" "$work/sq2.wav" "${FORMAT[@]}" "$out/tyre_squeal.wav" bandpass 2100 1200 fade 0.05 1.2 0.3 norm -4
# A collision: a heavy low thump and a short crunch (the game scales it by the impact).
sox -n "${FORMAT[@]}" "$work/th1.wav" synth 0.45 brownnoise lowpass 180 fade 0.002 0.45 0.4
sox -n "${FORMAT[@]}" "$work/th2.wav" synth 0.12 whitenoise lowpass 2500 fade 0 0.12 0.11 vol 0.4
sox -m "$work/th1.wav" "$work/th2.wav" "${FORMAT[@]}" "$out/thump.wav" norm -2
# A car door: the latch's click, then the door's thud.
sox -n "${FORMAT[@]}" "$work/d1.wav" synth 0.03 square 900 fade 0 0.03 0.025 vol 0.5
sox -n "${FORMAT[@]}" "$work/d2.wav" synth 0.3 brownnoise lowpass 300 fade 0.003 0.3 0.25
sox "$work/d1.wav" "$work/d2.wav" "${FORMAT[@]}" "$out/door.wav" norm -3
# One step on each ground: firm and short on the pavement, duller on the road's
# asphalt, a soft brush on grass, a hard heel with a little room indoors.
sox -n "${FORMAT[@]}" "$out/step_pavement.wav" synth 0.08 brownnoise lowpass 900 fade 0.002 0.08 0.07 norm -4
sox -n "${FORMAT[@]}" "$out/step_road.wav" synth 0.1 brownnoise lowpass 550 fade 0.003 0.1 0.09 norm -5
sox -n "${FORMAT[@]}" "$out/step_grass.wav" synth 0.16 pinknoise highpass 1200 lowpass 5000 fade 0.03 0.16 0.1 norm -10
sox -n "${FORMAT[@]}" "$work/st.wav" synth 0.06 brownnoise lowpass 1400 fade 0.001 0.06 0.05 pad 0 0.2
sox "$work/st.wav" "${FORMAT[@]}" "$out/step_indoor.wav" reverb 30 50 20 norm -5

# ---- ambience: beds of eight seconds that loop, soft at their seams.
# The avenue: traffic's rumble rising and falling, now and then a far horn.
sox -n "${FORMAT[@]}" "$work/av1.wav" synth 8 brownnoise lowpass 350 tremolo 0.25 40
sox -n "${FORMAT[@]}" "$work/av2.wav" synth 0.4 square 311 square 392 vol 0.08 lowpass 1200 fade 0.02 0.4 0.1 pad 5 2.6
sox -m "$work/av1.wav" "$work/av2.wav" "${FORMAT[@]}" "$out/ambience_avenue.wav" fade 0.2 8 0.2 norm -8
# The park: a breeze and birds chirping here and there.
sox -n "${FORMAT[@]}" "$work/pk0.wav" synth 8 pinknoise highpass 400 lowpass 2500 tremolo 0.125 50 vol 0.25
parts=("$work/pk0.wav")
i=0
for at in 0.4 0.55 2.1 3.3 3.42 5.0 6.2 6.35 7.1; do
  sox -n "${FORMAT[@]}" "$work/bird$i.wav" synth 0.09 sine 3200-4600 fade 0.01 0.09 0.04 vol 0.35 pad "$at" 0
  parts+=("$work/bird$i.wav")
  i=$((i + 1))
done
sox -m "${parts[@]}" "${FORMAT[@]}" "$work/pk.wav"
sox "$work/pk.wav" "${FORMAT[@]}" "$out/ambience_park.wav" trim 0 8 fade 0.2 8 0.2 norm -8
# A room: the hum of the lights and the air, very quiet.
sox -n "${FORMAT[@]}" "$work/rm1.wav" synth 8 brownnoise lowpass 220 vol 0.5
sox -n "${FORMAT[@]}" "$work/rm2.wav" synth 8 sine 100 vol 0.05
sox -m "$work/rm1.wav" "$work/rm2.wav" "${FORMAT[@]}" "$out/ambience_room.wav" fade 0.2 8 0.2 norm -16

# The cues: two soft notes on parking, a stamp-like knock and a high ping on a
# ticket, a rising major arpeggio on a win, a falling pair on a loss.
note() { # file length note
  sox -n "${FORMAT[@]}" "$1" synth "$2" pluck "$3" fade 0 "$2" 0.08
}
note "$work/c1.wav" 0.14 E5
note "$work/c2.wav" 0.3 A5
sox "$work/c1.wav" "$work/c2.wav" "${FORMAT[@]}" "$out/cue_parked.wav" norm -4
sox -n "${FORMAT[@]}" "$work/k1.wav" synth 0.06 brownnoise lowpass 700 fade 0.002 0.06 0.05
note "$work/k2.wav" 0.25 C6
sox "$work/k1.wav" "$work/k2.wav" "${FORMAT[@]}" "$out/cue_ticket.wav" norm -4
note "$work/w1.wav" 0.13 C5
note "$work/w2.wav" 0.13 E5
note "$work/w3.wav" 0.13 G5
note "$work/w4.wav" 0.6 C6
sox "$work/w1.wav" "$work/w2.wav" "$work/w3.wav" "$work/w4.wav" "${FORMAT[@]}" "$out/cue_win.wav" norm -3
note "$work/f1.wav" 0.3 E4
note "$work/f2.wav" 0.7 A3
sox "$work/f1.wav" "$work/f2.wav" "${FORMAT[@]}" "$out/cue_fail.wav" norm -3

echo "make-voices: $count voices, the effects, engines, ambience and music in $out"
