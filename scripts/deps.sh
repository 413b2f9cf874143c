#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, when
# any of them is missing.  Uses sudo when not run as root.
set -euo pipefail
packages=(
  build-essential cmake pkg-config ccache
  libsdl2-dev libfreetype-dev libenet-dev libpng-dev zlib1g-dev liblz4-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth libx11-dev libxtst-dev
  fonts-dejavu-core fonts-liberation2 espeak-ng
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
