#!/bin/sh
# Installs what the build and the program need on Debian 12 (only what is
# missing), then configures and builds a Release build in ./build.
set -eu
cd "$(dirname "$0")"

PACKAGES="build-essential cmake pkg-config git
  qt6-base-dev qt6-multimedia-dev libgl-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  zlib1g-dev libjpeg62-turbo-dev
  dvdauthor mjpegtools vcdimager genisoimage libburn-dev
  fonts-liberation fonts-vlgothic fonts-wqy-microhei
  libgtest-dev ffmpeg xvfb xauth"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# Another package install may hold apt's locks for a while: wait for them
# (up to ten minutes) instead of failing at once. The install waits through
# apt's own option; the package lists' lock has none, so its refusals are
# retried here.
LOCK_WAIT=600
apt_update() {
  waited=0
  while ! out=$($SUDO apt-get update -qq 2>&1); do
    case "$out" in
      *"Could not get lock"*) ;;
      *) printf '%s\n' "$out" >&2; return 1 ;;
    esac
    if [ "$waited" -ge "$LOCK_WAIT" ]; then
      printf '%s\n' "$out" >&2
      return 1
    fi
    [ "$waited" -gt 0 ] || echo "Waiting for another package install to finish..." >&2
    sleep 5
    waited=$((waited + 5))
  done
  [ -z "$out" ] || printf '%s\n' "$out"
}

if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  apt_update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout="$LOCK_WAIT" $missing
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"
