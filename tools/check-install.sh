#!/usr/bin/env bash
# check-install.sh <build folder>: installs the build into a fresh temporary
# DESTDIR, checks the installed tree (program, assets, menu entry, icons,
# AppStream record, manual page) and plays level 0 with the installed
# program, headless, from a folder outside the build: it must win without a
# "missing clip" or "missing sprite" line.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=/usr
dest=$root/dest
fail() { echo "check-install: $*" >&2; exit 1; }

DESTDIR=$dest cmake --install "$build" --prefix "$prefix" > "$root/install.log" || { cat "$root/install.log"; fail "cmake --install failed"; }
P=$dest$prefix
id=org.kelbrook.Kelbrook

[ -x "$P/bin/kelbrook" ] || fail "no program in $prefix/bin"
for f in audio/click.wav audio/siren.wav audio/voices sprites/level_0.png sprites/level_locked.png; do
  [ -e "$P/share/kelbrook/$f" ] || fail "share/kelbrook/$f is not installed"
done
[ -z "$(find "$P" -name .made)" ] || fail "the build's stamp files are installed"

# The icons: a PNG of the named size in each size's folder.
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$P/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  w=$((16#$(od -An -tx1 -j16 -N4 "$icon" | tr -d ' \n')))
  h=$((16#$(od -An -tx1 -j20 -N4 "$icon" | tr -d ' \n')))
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$icon is ${w}x${h}, not ${size}x${size}"
done

desktop-file-validate "$P/share/applications/$id.desktop" || fail "desktop-file-validate refused the menu entry"
appstreamcli validate --no-net "$P/share/metainfo/$id.metainfo.xml" > "$root/appstream.log" 2>&1 ||
  { cat "$root/appstream.log"; fail "appstreamcli refused the metainfo file"; }

# The manual page names every option --help lists.
man=$P/share/man/man6/kelbrook.6
[ -f "$man" ] || fail "no manual page"
page=$(sed -e 's/\\-/-/g' "$man")
for opt in $(ASAN_OPTIONS=detect_leaks=0 "$P/bin/kelbrook" --help | grep -oE '^ +(-h,)?--[a-z-]+' | sed -e 's/^ *//' -e 's/^-h,//'); do
  grep -qF -- "$opt" <<<"$page" || fail "the manual page does not list $opt"
done

# Play level 0 with the installed program, from a folder that has no assets.
mkdir -p "$root/elsewhere" "$root/data"
cd "$root/elsewhere"
if ! "$P/bin/kelbrook" --headless --autoplay --autoplay-levels 0 --data-dir "$root/data" > "$root/run.log" 2>&1; then
  tail -40 "$root/run.log"
  fail "the installed program did not win level 0"
fi
if grep -E "missing (clip|sprite)" "$root/run.log"; then fail "the installed program did not find its assets"; fi
grep -q "autoplay result level 0 vehicle 0 won" "$root/run.log" || fail "no win on the autoplay's result line"
echo "check-install: installed, validated and played from $prefix"
