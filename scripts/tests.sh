#!/usr/bin/env bash
# Everything CI checks: the Release tree's tests (engine, plug-in, analysis, the headless host
# check of the built bundle and the DAW load), then the engine again under AddressSanitizer +
# UndefinedBehaviorSanitizer, and its threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
coeurs=$(nproc)

ctest --test-dir build --output-on-failure -j "$coeurs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMIRELUNE_MOTEUR_SEUL=ON -DMIRELUNE_SANITISEURS=address,undefined
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$coeurs"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMIRELUNE_MOTEUR_SEUL=ON -DMIRELUNE_SANITISEURS=thread
cmake --build build-tsan
ctest --test-dir build-tsan --output-on-failure -j "$coeurs" -L fils
