#!/usr/bin/env bash
# Installs the Debian packages Larkspan needs to build, run and test, when any
# is missing.  Run as root (or with sudo available).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev libsdl2-dev libcurl4-openssl-dev libfftw3-dev libpng-dev librubberband-dev
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev
  xvfb xauth fonts-ipafont-gothic
  nkf lame
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
