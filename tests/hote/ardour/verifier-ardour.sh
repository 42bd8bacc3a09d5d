#!/usr/bin/env bash
# Loads the built bundle in a real DAW: Debian's Ardour 7, driven by its Lua session tool on
# the dummy audio backend, renders a steady tone through Mirelune at 44.1 and 48 kHz and
# checks the plug-in's latency and the rendered levels. Ardour's home, configuration and
# plug-in cache live in a temporary folder that is removed afterwards.
#
# Debian's ardour7-lua 7.3 aborts now and then with heap errors in its own export graph
# (glibc's "double free or corruption" and the like, more often the more exports one process
# makes; as often with no VST3 bundle on the system). So each render runs in its own process,
# and:
#   - a render whose level line and end marker were printed is kept even when Ardour then dies
#     on shutdown, and the output says so;
#   - a render whose process died (killed by a signal) before printing them is run again, at
#     most twice, and the output says so;
#   - an error line, a process that ends without a level, a time-out or a level out of bounds
#     is a failure, never retried.
# Ardour 7.3 has also been seen to hang on shutdown after the end marker: it is then stopped
# (see executer).
#
#   verifier-ardour.sh <Mirelune.vst3 | its module file>
set -euo pipefail

ici="$(cd "$(dirname "$0")" && pwd)"
chemin="$(readlink -f "$1")"
if [ -f "$chemin" ]; then chemin="$(dirname "$(dirname "$(dirname "$chemin")")")"; fi
if [ ! -d "$chemin" ]; then echo "bundle introuvable : $1" >&2; exit 1; fi

ARDOUR_LIBS=/usr/lib/ardour7
for requis in ardour7-lua; do
  command -v "$requis" >/dev/null || { echo "$requis manque (paquet Debian ardour)" >&2; exit 1; }
done
[ -x "$ARDOUR_LIBS/ardour-vst3-scanner" ] || { echo "ardour-vst3-scanner manque (paquet Debian ardour)" >&2; exit 1; }

# First port of the plug-in's loopback network in this test (each test program has its own range).
export VELMORA_PORT_ESSAI=20900
# Ardour's aborts would leave core files in the test's folder.
ulimit -c 0

temp="$(mktemp -d)"
trap 'rm -rf "$temp"' EXIT
export HOME="$temp/home" XDG_CONFIG_HOME="$temp/home/.config" XDG_CACHE_HOME="$temp/home/.cache" \
       XDG_DATA_HOME="$temp/home/.local/share"
mkdir -p "$HOME/.vst3"
# ~/.vst3 is on Ardour's default VST3 path.
ln -s "$chemin" "$HOME/.vst3/Mirelune.vst3"

# The session tool only reads Ardour's plug-in cache; Ardour's own scanner fills it, as the
# DAW does when it finds a new bundle.
LD_LIBRARY_PATH="$ARDOUR_LIBS" "$ARDOUR_LIBS/ardour-vst3-scanner" -q "$HOME/.vst3/Mirelune.vst3"

echecs=0
verifier() { # condition (awk), description, details
  if awk "BEGIN { exit !($1) }"; then echo "  ok     $2  [$3]"; else echo "  ECHEC  $2  [$3]"; echecs=$((echecs + 1)); fi
}

# executer <log> <ardour7-lua arguments...>: runs one Ardour process; sets $code (its exit
# status) and $arret ("" or why it was stopped). Ardour 7.3 has also been seen to hang on
# shutdown after the end marker: it is stopped 60 s after it, and after 300 s in any case.
executer() {
  local journal=$1 pid debut=$SECONDS fin_vue=""
  shift
  # LIBC_FATAL_STDERR_: glibc's heap-error message goes to the log, not to the terminal.
  LIBC_FATAL_STDERR_=1 ardour7-lua "$@" >"$journal" 2>&1 &
  pid=$!
  arret=""
  while kill -0 "$pid" 2>/dev/null; do
    if [ -z "$fin_vue" ] && grep -q '^FIN' "$journal"; then fin_vue=$SECONDS; fi
    if [ -n "$fin_vue" ] && [ $((SECONDS - fin_vue)) -ge 60 ]; then
      arret="toujours là 60 s après FIN"
    elif [ $((SECONDS - debut)) -ge 300 ]; then
      arret="pas fini en 300 s"
    fi
    if [ -n "$arret" ]; then kill -KILL "$pid" 2>/dev/null || true; break; fi
    sleep 0.5
  done
  code=0
  wait "$pid" || code=$?
}

# What glibc or the kernel said when Ardour died, indented.
cause() {
  grep -m 3 -E 'corrupt|double free|free\(\)|munmap_chunk|malloc\(\)|terminate called' "$1" | sed 's/^/           /' || true
}

# rendre <sample rate> <render>: runs one render in its own Ardour process, again (at most
# twice) when Ardour dies before printing the level. On success the kept log is $journal.
essais_max=3
rendre() {
  local frequence=$1 nom=$2 essai dossier
  for ((essai = 1; essai <= essais_max; essai++)); do
    dossier="$temp/$frequence-$nom-$essai"
    journal="$dossier/ardour.log"
    mkdir -p "$dossier/rendus"
    executer "$journal" "$ici/rendu-mirelune.lua" "$dossier/session" "$dossier/rendus" "$frequence" "$nom"
    if grep -q '^ERREUR' "$journal"; then
      echo "  ECHEC  rendu $nom : session Ardour en erreur (code $code)"; cat "$journal"; return 1
    fi
    if grep -q "^NIVEAU[[:space:]]\+${nom}[[:space:]]" "$journal" && grep -q '^FIN' "$journal"; then
      if [ -n "$arret" ]; then
        echo "  note   rendu $nom : Ardour, $arret, a été arrêté ; niveau et FIN imprimés avant, rendu gardé"
      elif [ "$code" -ne 0 ]; then
        echo "  note   rendu $nom : Ardour est mort à la fermeture (code $code), après le niveau et FIN ; rendu gardé"
        cause "$journal"
      fi
      return 0
    fi
    if [ -n "$arret" ]; then
      echo "  ECHEC  rendu $nom : Ardour $arret, sans niveau"; cat "$journal"; return 1
    fi
    if [ "$code" -le 128 ]; then
      echo "  ECHEC  rendu $nom : ardour7-lua a fini (code $code) sans niveau"; cat "$journal"; return 1
    fi
    echo "  note   rendu $nom, essai $essai/$essais_max : Ardour est mort avant le niveau (code $code)"
    cause "$journal"
  done
  echo "  ECHEC  rendu $nom : Ardour est mort avant le niveau à chacun des $essais_max essais"; cat "$journal"
  return 1
}

for cas in "44100 1412" "48000 1536"; do
  set -- $cas
  frequence=$1 latence_attendue=$2
  echo "Ardour à $frequence Hz"
  sortie="$temp/ardour-$frequence.log"
  : >"$sortie"
  complet=1
  for nom in inactif neutre sortie reduction; do
    if rendre "$frequence" "$nom"; then cat "$journal" >>"$sortie"; else complet=0; fi
  done
  if [ "$complet" -ne 1 ]; then echecs=$((echecs + 1)); continue; fi

  # Every process must have loaded the same plug-in with the same latency.
  plugin="$(awk '$1 == "PLUGIN" { print $2 " " $3 }' "$sortie" | sort -u | paste -sd '|')"
  latence="$(awk '$1 == "LATENCE" { print $2 }' "$sortie" | sort -u | paste -sd '|')"
  niveau() { awk -v n="$1" '$1 == "NIVEAU" && $2 == n { print $3 }' "$sortie"; }
  inactif="$(niveau inactif)" neutre="$(niveau neutre)" moins12="$(niveau sortie)" reduit="$(niveau reduction)"

  verifier "\"$plugin\" == \"Mirelune ABCDEF019182FAEB566C6D6F4D726C75\"" "Ardour charge Mirelune sous son identifiant" "$plugin"
  verifier "\"$latence\" == \"$latence_attendue\"" "latence annoncée à Ardour" "$latence échantillons, attendu $latence_attendue"
  verifier "$inactif > -60" "le générateur passe, plug-in désactivé" "$inactif dB"
  verifier "($neutre - $inactif) <= 0.1 && ($inactif - $neutre) <= 0.1" "réduction 0 dB : rendu inchangé à 0,1 dB près" "$neutre dB contre $inactif dB"
  verifier "($moins12 - ($inactif - 12)) <= 0.2 && (($inactif - 12) - $moins12) <= 0.2" "sortie −12 dB : rendu 12 dB plus bas à 0,2 dB près" "$moins12 dB contre $inactif dB"
  verifier "($reduit - ($inactif - 18)) <= 1 && (($inactif - 18) - $reduit) <= 1" "son continu, réduction 18 dB : suivi comme du bruit, 18 dB plus bas à 1 dB près" "$reduit dB contre $inactif dB"
done

if [ "$echecs" -ne 0 ]; then echo "$echecs écart(s)."; exit 1; fi
echo "Tout concorde."
