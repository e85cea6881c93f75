#!/usr/bin/env bash
# Installs what Kirimo needs to build, run and test, from Debian's packages only.
set -euo pipefail
pkgs=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-multimedia-dev libqt6opengl6-dev
  libsqlite3-dev libicu-dev libzip-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-ipafont-gothic xvfb xauth imagemagick xdotool
  desktop-file-utils dpkg-dev qt6-translations-l10n
  zip unzip lintian appstream man-db
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
