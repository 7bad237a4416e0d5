#!/usr/bin/env bash
# Installs every Debian package the build, the tools and the tests need.
# Idempotent: when everything is present it prints nothing and touches nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev          # window, input, GL context, message box, URL
  libgl-dev            # the Khronos GL headers (glcorearb.h) of our own GL function loader
  libx11-dev           # GLX display of the renderer query (texture memory under Mesa)
  libstb-dev           # stb_image_write for PNG screenshots
  zlib1g-dev           # worldgen's PNG previews (our own encoder deflates with zlib)
  glslang-tools        # build-time shader validation
  libfreetype-dev fonts-dejavu-core  # build-time rendering of font.tga
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth xdotool   # headless window tests and input driving
  x11-utils            # xprop: the window tests read window properties (the icon)
  libgl1-mesa-dri      # llvmpipe software OpenGL
  imagemagick          # writes reference DDS files for the texture loader tests
  clang libclang-rt-14-dev  # libFuzzer build of the Squirrel fuzz target (tests/squirrel_fuzz/build_fuzz.sh)
  time                 # peak memory figures of bench/squirrel/run.sh
  mingw-w64 libz-mingw-w64-dev  # the Windows build (scripts/build-windows.sh): cross compiler and zlib
  wine64               # runs the Windows build's tests
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
