#!/usr/bin/env bash
# Installs the Debian packages the main job (scripts/run.sh) needs: the
# release build (every target of it) and the demo on a private X screen.
# scripts/deps_test.sh adds what only the tests use. Idempotent and silent
# when everything is already there; extra packages may be given as arguments.
set -euo pipefail

packages=(
  build-essential cmake g++
  libgtest-dev libgmock-dev libbenchmark-dev
  liblz4-dev zlib1g-dev gzip
  libssl-dev dpkg-dev
  libcli11-dev
  libfltk1.3-dev fontconfig fonts-nanum libfontconfig-dev libxfixes-dev
  xvfb xdotool x11-utils imagemagick
  pkgconf
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq "${missing[@]}" >/dev/null
