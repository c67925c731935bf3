#!/usr/bin/env bash
# Installs the Debian packages Kelbrook needs to build, test and play.
# Only what is missing is installed. As root it runs apt-get itself; otherwise
# it prints the exact command to run and stops.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev nlohmann-json3-dev libcli11-dev libglm-dev libstb-dev libcurl4-openssl-dev libcpp-httplib-dev
  libbullet-dev librecast-dev
  libsdl2-dev libsdl2-ttf-dev libopenal-dev libgl-dev libgl1-mesa-dri
  fonts-dejavu-core espeak-ng sox
  xvfb xauth
  clang-format
  desktop-file-utils appstream
  libpng-dev libjpeg62-turbo-dev
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

cmd="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Kelbrook needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  sudo apt-get update && sudo $cmd" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends ${missing[*]}
