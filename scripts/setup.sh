#!/usr/bin/env bash
# Installs everything the project needs from Debian's packages, then configures and builds
# the Release tree in build/. Safe to run again: apt-get and CMake only do what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
source scripts/apt-attente.sh

PAQUETS=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libbenchmark-dev libfftw3-dev
  juce-modules-source juce-tools
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  libjpeg-dev libpng-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  xvfb xauth fonts-dejavu-core
  ardour  # the real DAW that tests/hote/ardour loads the bundle in
)

manquants=()
for p in "${PAQUETS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt_get_update -qq
  apt_get install -y -qq --no-install-recommends "${manquants[@]}" </dev/null
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

# Where Linux hosts look for VST3 bundles.
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Mirelune.vst3"
cp -R build/plugin/Mirelune_artefacts/Release/VST3/Mirelune.vst3 "$HOME/.vst3/Mirelune.vst3"
echo "Mirelune installed in $HOME/.vst3/Mirelune.vst3"
