#!/usr/bin/env bash
# Fuzzes one reader of outside input with libFuzzer, under AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/ (Debian's clang):
#   bash scripts/fuzz.sh NOM [SECONDES] [options of libFuzzer...]
# NOM is a harness of fuzz/ (fuzz_NOM). New inputs go to build-fuzz/corpus/NOM, seeded from
# fuzz/corpus/NOM; a crashing input is written to build-fuzz/plantages/NOM/. Copy such an
# input into fuzz/corpus/NOM/ once its fault is mended, so that every CI run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

nom=${1:?"usage : bash scripts/fuzz.sh NOM [SECONDES]"}
secondes=${2:-900}
shift $(( $# >= 2 ? 2 : 1 ))

source scripts/apt-attente.sh
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
manquants=()
for p in clang libclang-rt-14-dev cmake ninja-build; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt_get_update -qq
  apt_get install -y -qq --no-install-recommends "${manquants[@]}" </dev/null
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DMIRELUNE_FUZZ=ON -DMIRELUNE_SANITISEURS=address,undefined
cmake --build build-fuzz --target "fuzz_$nom"

mkdir -p "build-fuzz/corpus/$nom" "build-fuzz/plantages/$nom"
"build-fuzz/fuzz/fuzz_$nom" -max_total_time="$secondes" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/plantages/$nom/" "$@" \
    "build-fuzz/corpus/$nom" "fuzz/corpus/$nom"
