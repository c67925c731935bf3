#!/usr/bin/env bash
# make-manpage.sh <kelbrook> <template> <out>: writes the manual page from
# the template, its OPTIONS section made from the program's own --help, so
# the page lists exactly the options the program takes.
set -euo pipefail
program=$1 template=$2 out=$3

help=$(ASAN_OPTIONS=detect_leaks=0 "$program" --help)

# One .TP entry per option: the names in bold, "value" in italics when the
# option takes one, then the description with what the option needs or
# excludes. Hyphens and backslashes are escaped for groff, and a line never
# starts with a dot or an apostrophe.
options=$(printf '%s\n' "$help" | awk '
  function roff(s) { gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s); return s }
  function flush() {
    if (names == "") return
    text = desc
    if (note != "") text = text (text == "" ? "" : " ") "(" note ")"
    text = roff(text)
    if (text ~ /^[.\047]/) text = "\\&" text
    print ".TP"
    print "\\fB" roff(names) "\\fR" (value ? " \\fIvalue\\fR" : "")
    print text
    names = ""
  }
  /^  +-/ {
    flush()
    line = $0; sub(/^ +/, "", line)
    n = index(line, "  ")
    head = n ? substr(line, 1, n - 1) : line
    desc = n ? substr(line, n) : ""
    sub(/^ +/, "", desc)
    note = ""
    if (match(head, / (Excludes|Needs):.*/)) { note = substr(head, RSTART + 1); head = substr(head, 1, RSTART - 1) }
    split(head, w, " ")
    names = w[1]; value = (w[2] != "")
    next
  }
  /^   +[^ ]/ && names != "" {
    line = $0; sub(/^ +/, "", line)
    desc = desc (desc == "" ? "" : " ") line
    next
  }
  END { flush() }
')

[ -n "$options" ] || { echo "make-manpage: no options in the --help of $program" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
printf '%s\n' "$options" > "$out.options"
awk -v file="$out.options" '$0 == "@OPTIONS@" { while ((getline l < file) > 0) print l; next } { print }' "$template" > "$out.tmp"
rm -f "$out.options"
mv "$out.tmp" "$out"
