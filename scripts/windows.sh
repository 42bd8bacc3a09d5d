#!/usr/bin/env bash
# The Windows x86-64 VST3 module, cross-built from the same sources as the Linux bundle with
# Debian's mingw-w64 (posix threads) and checked under Debian's Wine:
#   1. installs the Debian packages it needs;
#   2. cross-builds static libjpeg-turbo and libpng from Debian's own source packages (Debian's
#      JUCE leaves them out of its modules and Debian has no mingw build of them; zlib comes
#      from libz-mingw-w64-dev);
#   3. configures and builds build-win/ with cmake/mingw-w64-x86_64.cmake;
#   4. runs its CTest suite through Wine: the engine and plug-in unit tests, the network tests
#      (member, leader side, measurement thread), the module's PE exports and imports, and the
#      Windows probe host loading the module.
# The module lands in build-win/plugin/Mirelune_artefacts/Release/VST3/Mirelune.vst3, with
# the licence notices of the three image and compression libraries beside it.
# Safe to run again: only what is missing is installed, fetched or built.
set -euo pipefail
cd "$(dirname "$0")/.."
racine=$PWD

ARBRE=${MIRELUNE_ARBRE_WINDOWS:-build-win}
mkdir -p "$ARBRE"
ARBRE=$(cd "$ARBRE" && pwd)
TIERS=$ARBRE/tiers
PREFIXE=$TIERS/x86_64-w64-mingw32
export WINEPREFIX=$ARBRE/wine
TOOLCHAIN=$racine/cmake/mingw-w64-x86_64.cmake
coeurs=$(nproc)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
source scripts/apt-attente.sh
export DEBIAN_FRONTEND=noninteractive

etape() { printf '\n== %s (%ss)\n' "$1" "$SECONDS"; }

# --- 1. Packages -------------------------------------------------------------------------
PAQUETS_WINDOWS=(
  cmake ninja-build pkg-config dpkg-dev
  juce-modules-source juce-tools googletest
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev
  wine wine64
)
etape "Debian packages"
manquants=()
for p in "${PAQUETS_WINDOWS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  apt_get_update -qq
  apt_get install -y -qq --no-install-recommends "${manquants[@]}" </dev/null
fi

# --- 2. Source packages of libjpeg-turbo and libpng ----------------------------------------
# Source entries are derived from the machine's own Debian entries (those of its release),
# so apt-get source asks the same archive the binaries came from.
sources_deb_src() {
  if apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Package:'; then return; fi
  local version fichier
  version=$(. /etc/os-release && echo "${VERSION_CODENAME}")
  fichier=/etc/apt/sources.list.d/mirelune-deb-src.sources
  {
    # deb822 stanzas: a copy with Types: deb-src of each enabled stanza of this release.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] && [ "$f" != "$fichier" ] || continue
      awk -v version="$version" '
        function vider() {
          if (n > 0 && deb && suites_ok && actif) { for (i = 1; i <= n; i++) print lignes[i]; print "" }
          n = 0; deb = 0; suites_ok = 0; actif = 1
        }
        BEGIN { n = 0; actif = 1 }
        /^[[:space:]]*$/ { vider(); next }
        {
          ligne = $0
          if (tolower($1) == "types:") { deb = (" " $0 " " ~ / deb /); ligne = "Types: deb-src" }
          if (tolower($1) == "enabled:" && tolower($2) == "no") actif = 0
          if (tolower($1) == "suites:") {
            suites_ok = 1
            for (i = 2; i <= NF; i++) if ($i !~ ("^" version "(-|$)")) suites_ok = 0
          }
          lignes[++n] = ligne
        }
        END { vider() }' "$f"
    done
    # One-line lists: each "deb" line of this release becomes a "deb-src" stanza.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -e "$f" ] || continue
      awk -v version="$version" '
        $1 == "deb" {
          options = ""; i = 2
          if ($2 ~ /^\[/) { while (i <= NF) { options = options " " $i; if ($i ~ /\]$/) break; i++ }; i++ }
          uri = $(i); suite = $(i + 1); comps = ""
          for (j = i + 2; j <= NF; j++) comps = comps " " $j
          if (suite !~ ("^" version "(-|$)")) next
          cle = ""
          if (match(options, /signed-by=[^] ]*/)) cle = substr(options, RSTART + 10, RLENGTH - 10)
          print "Types: deb-src"; print "URIs: " uri; print "Suites: " suite
          print "Components:" comps
          if (cle != "") print "Signed-By: " cle
          print ""
        }' "$f"
    done
  } | $SUDO tee "$fichier" >/dev/null
  if [ ! -s "$fichier" ]; then
    echo "No Debian entry of release ${version} found in the apt sources: cannot fetch source packages" >&2
    exit 1
  fi
  apt_get_update -qq
}

versions_decroissantes() { # Debian versions on stdin, newest first
  local liste=() v i j
  while read -r v; do liste+=("$v"); done
  for ((i = 0; i < ${#liste[@]}; i++)); do
    for ((j = i + 1; j < ${#liste[@]}; j++)); do
      if dpkg --compare-versions "${liste[j]}" gt "${liste[i]}"; then
        v=${liste[i]}; liste[i]=${liste[j]}; liste[j]=$v
      fi
    done
  done
  [ ${#liste[@]} -eq 0 ] || printf '%s\n' "${liste[@]}" | uniq
}

# Unpacks a source package into $TIERS/sources and prints the folder. The newest version the
# sources list is tried first; if the archive no longer serves it (a security update can be
# listed before its files reach the mirror), the next one down.
sources_paquet() { # <source package> <folder name prefix>
  local paquet=$1 prefixe=$2 dossier version
  dossier=$(find "$TIERS/sources" -mindepth 1 -maxdepth 1 -type d -name "${prefixe}-*" 2>/dev/null | head -n 1)
  if [ -n "$dossier" ]; then echo "$dossier"; return 0; fi
  mkdir -p "$TIERS/sources"
  for version in $(apt-cache showsrc "$paquet" | sed -n 's/^Version: //p' | versions_decroissantes); do
    if (cd "$TIERS/sources" && apt-get source -qq "$paquet=$version" >>"$TIERS/sources/$paquet.log" 2>&1); then
      dossier=$(find "$TIERS/sources" -mindepth 1 -maxdepth 1 -type d -name "${prefixe}-*" | head -n 1)
      if [ -n "$dossier" ]; then echo "$dossier"; return 0; fi
    fi
    rm -f "$TIERS/sources/${paquet}_"*
  done
  echo "Could not fetch the source package $paquet (see $TIERS/sources/$paquet.log)" >&2
  return 1
}

construire_cmake() { # <source folder> <build folder> <cmake options...>
  local src=$1 bld=$2; shift 2
  cmake -S "$src" -B "$bld" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DMIRELUNE_PREFIXE_MINGW="$PREFIXE" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIXE" "$@" >"$bld.log" 2>&1 \
    || { cat "$bld.log" >&2; exit 1; }
  cmake --build "$bld" --target install >>"$bld.log" 2>&1 || { tail -n 60 "$bld.log" >&2; exit 1; }
}

if [ ! -f "$PREFIXE/.pret" ]; then
  etape "Source packages"
  sources_deb_src
  jpeg=$(sources_paquet libjpeg-turbo libjpeg-turbo) || exit 1
  png=$(sources_paquet libpng1.6 libpng1.6) || exit 1
  mkdir -p "$TIERS/construction" "$PREFIXE"

  etape "libjpeg-turbo for mingw ($(basename "$jpeg"))"
  # No SIMD (it would need an assembler and only speeds up decoding the editor's pictures).
  construire_cmake "$jpeg" "$TIERS/construction/libjpeg-turbo" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DCMAKE_INSTALL_DOCDIR="$PREFIXE/share/doc/libjpeg-turbo"
  # The framework includes jpeglib.h inside its own namespace after windows.h, and names
  # `boolean` in that namespace: the installed jconfig.h must declare it even when windows.h
  # already did at global scope (same type, as the library was compiled with), and the
  # internals header must sit beside jpeglib.h.
  sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* declared in the including namespace even after rpcndr.h */|' \
      "$PREFIXE/include/jconfig.h"
  grep -q '^#if 1 /\* declared in the including namespace' "$PREFIXE/include/jconfig.h" \
    || { echo "Unexpected jconfig.h from libjpeg-turbo: cannot declare boolean" >&2; exit 1; }
  cp "$jpeg/jpegint.h" "$PREFIXE/include/"

  etape "libpng for mingw ($(basename "$png"))"
  construire_cmake "$png" "$TIERS/construction/libpng" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a

  # Licence notices shipped beside the module.
  mkdir -p "$PREFIXE/licences"
  cp "$jpeg/LICENSE.md" "$PREFIXE/licences/libjpeg-turbo-LICENSE.md"
  cp "$jpeg/README.ijg" "$PREFIXE/licences/libjpeg-turbo-README.ijg"
  cp "$png/LICENSE" "$PREFIXE/licences/libpng-LICENSE"
  zlib_copyright=/usr/share/doc/libz-mingw-w64-dev/copyright
  [ -f "$zlib_copyright" ] || zlib_copyright=/usr/share/doc/libz-mingw-w64/copyright
  cp "$zlib_copyright" "$PREFIXE/licences/zlib-copyright"
  touch "$PREFIXE/.pret"
fi

# --- 3. The cross build -------------------------------------------------------------------
etape "Configure $ARBRE"
cmake -S . -B "$ARBRE" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DMIRELUNE_PREFIXE_MINGW="$PREFIXE" -DWINEPREFIX="$WINEPREFIX" \
      -DJUCE_DIR="$(dirname "$(dpkg -L juce-tools juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")" \
      -DGTest_DIR="$racine/cmake/googletest-mingw"

etape "Build $ARBRE"
cmake --build "$ARBRE"

# --- 4. Tests under Wine ------------------------------------------------------------------
# CTest runs the Windows programs through cmake/lancer-wine.sh, which makes the prefix when it
# is missing and keeps one server of it alive between them. Its first run is done here, so
# that making the prefix shows as its own step; the server is stopped on the way out.
trap 'env -u DISPLAY WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true' EXIT
etape "Wine prefix $WINEPREFIX"
bash cmake/lancer-wine.sh cmd.exe /c exit 0 </dev/null
[ -f "$WINEPREFIX/system.reg" ] || { echo "Wine could not make the prefix $WINEPREFIX" >&2; exit 1; }

etape "Tests under Wine"
# A test that fails is run once more: Wine has been seen, once in some hundred runs, to fail
# to start a program at all (0.01 s, no output). A real failure fails twice.
ctest --test-dir "$ARBRE" --output-on-failure -j "$coeurs" --repeat until-pass:2
echo "Windows module: $ARBRE/plugin/Mirelune_artefacts/Release/VST3/Mirelune.vst3 ($SECONDS s)"
