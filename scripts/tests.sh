#!/usr/bin/env bash
# Everything CI checks:
# 1. the Release tree: engine, plug-in, analysis, AUTO, the headless host check of the built
#    bundle, the offline host and the DAW load;
# 2. the same unit tests under AddressSanitizer + UndefinedBehaviorSanitizer;
# 3. the AUTO controller's threads, the plug-in network, the leader's measurements, the
#    window refreshing and its controls under automation while audio is processed, the
#    spectrum display's reads, and the waiting parameter changes against restores, under
#    ThreadSanitizer;
# 4. the engine alone, built without the framework, its threaded tests under ThreadSanitizer;
# 5. the Windows module, cross-built with mingw-w64 and checked under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
coeurs=$(nproc)

ctest --test-dir build --output-on-failure -j "$coeurs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMIRELUNE_MOTEUR_SEUL=OFF -DMIRELUNE_SANITISEURS=address,undefined
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$coeurs"

cmake -S . -B build-tsan-auto -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMIRELUNE_MOTEUR_SEUL=OFF -DMIRELUNE_SANITISEURS=thread
cmake --build build-tsan-auto --target mirelune_tests_auto mirelune_tests_reseau mirelune_tests_chef \
    mirelune_tests_trames mirelune_tests_mesures mirelune_tests_controles mirelune_tests_ecran mirelune_tests_fenetre \
    mirelune_tests_plugin
TSAN_OPTIONS=halt_on_error=1 ./build-tsan-auto/tests/auto/mirelune_tests_auto
# Parameter changes that wait for a block, made by one thread while another restores states.
TSAN_OPTIONS=halt_on_error=1 ./build-tsan-auto/tests/plugin/mirelune_tests_plugin \
    --gtest_filter='ChangementsEnAttente.*'
# The 100 000-frame burst takes minutes under TSan and shares no thread pattern the others lack.
TSAN_OPTIONS=halt_on_error=1 ./build-tsan-auto/tests/network/mirelune_tests_reseau \
    --gtest_filter=-MembreEssai.RafaleDeCentMilleTrames
TSAN_OPTIONS=halt_on_error=1 ./build-tsan-auto/tests/network/mirelune_tests_chef
# The bound on messages waiting for the message thread, shared by readers and posted calls.
TSAN_OPTIONS=halt_on_error=1 ./build-tsan-auto/tests/network/mirelune_tests_trames \
    --gtest_filter='AttenteMessages.*'
# The window's controls while the host automates every parameter and another thread processes.
TSAN_OPTIONS=halt_on_error=1 xvfb-run -a ./build-tsan-auto/tests/editor/mirelune_tests_controles
TSAN_OPTIONS=halt_on_error=1 ./build-tsan-auto/tests/ecran/mirelune_tests_ecran
TSAN_OPTIONS=halt_on_error=1 xvfb-run -a ./build-tsan-auto/tests/editor/mirelune_tests_fenetre \
    --gtest_filter='Rafraichissement.*'
# The leader's measurements; the report tables are one thread's analysis, slow under TSan.
TSAN_OPTIONS=halt_on_error=1 ./build-tsan-auto/tests/mesures/mirelune_tests_mesures \
    --gtest_filter=-Pistes/TableRapport.*:RapportChef.*:MesureChef.UnRapportEnErreurNAmorcePasLeSuivi

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMIRELUNE_MOTEUR_SEUL=ON -DMIRELUNE_SANITISEURS=thread
cmake --build build-tsan
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$coeurs" -L fils

bash scripts/windows.sh
