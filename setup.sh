#!/bin/sh
# Installs what the build and the program need on Debian 12 (only what is
# missing), then configures and builds a Release build in ./build.
set -eu
cd "$(dirname "$0")"

PACKAGES="build-essential cmake pkg-config git
  qt6-base-dev qt6-multimedia-dev libgl-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  zlib1g-dev libjpeg62-turbo-dev
  dvdauthor mjpegtools vcdimager genisoimage libburn-dev fonts-liberation
  libgtest-dev ffmpeg xvfb xauth"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"
