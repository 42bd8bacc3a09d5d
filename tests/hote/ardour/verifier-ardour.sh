#!/usr/bin/env bash
# Loads the built bundle in a real DAW: Debian's Ardour 7, driven by its Lua session tool on
# the dummy audio backend, renders a steady tone through Mirelune at 44.1 and 48 kHz and
# checks the plug-in's latency and the rendered levels. Ardour's home, configuration and
# plug-in cache live in a temporary folder that is removed afterwards.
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

for cas in "44100 1412" "48000 1536"; do
  set -- $cas
  frequence=$1 latence_attendue=$2
  echo "Ardour à $frequence Hz"
  mkdir -p "$temp/rendus-$frequence"
  sortie="$temp/ardour-$frequence.log"
  if ! timeout 300 ardour7-lua "$ici/rendu-mirelune.lua" "$temp/session-$frequence" "$temp/rendus-$frequence" "$frequence" \
       >"$sortie" 2>&1; then
    echo "  ECHEC  ardour7-lua s'est arrêté en erreur"; cat "$sortie"; echecs=$((echecs + 1)); continue
  fi
  if grep -q '^ERREUR' "$sortie" || ! grep -q '^FIN' "$sortie"; then
    echo "  ECHEC  session Ardour incomplète"; cat "$sortie"; echecs=$((echecs + 1)); continue
  fi

  plugin="$(awk '$1 == "PLUGIN" { print $2 " " $3 }' "$sortie")"
  latence="$(awk '$1 == "LATENCE" { print $2 }' "$sortie")"
  niveau() { awk -v n="$1" '$1 == "NIVEAU" && $2 == n { print $3 }' "$sortie"; }
  inactif="$(niveau inactif)" neutre="$(niveau neutre)" moins12="$(niveau sortie)" reduit="$(niveau reduction)"

  verifier "\"$plugin\" == \"Mirelune ABCDEF019182FAEB566C6D6F4D726C75\"" "Ardour charge Mirelune sous son identifiant" "$plugin"
  verifier "$latence == $latence_attendue" "latence annoncée à Ardour" "$latence échantillons, attendu $latence_attendue"
  verifier "$inactif > -60" "le générateur passe, plug-in désactivé" "$inactif dB"
  verifier "($neutre - $inactif) <= 0.1 && ($inactif - $neutre) <= 0.1" "réduction 0 dB : rendu inchangé à 0,1 dB près" "$neutre dB contre $inactif dB"
  verifier "($moins12 - ($inactif - 12)) <= 0.2 && (($inactif - 12) - $moins12) <= 0.2" "sortie −12 dB : rendu 12 dB plus bas à 0,2 dB près" "$moins12 dB contre $inactif dB"
  verifier "($reduit - ($inactif - 18)) <= 1 && (($inactif - 18) - $reduit) <= 1" "son continu, réduction 18 dB : suivi comme du bruit, 18 dB plus bas à 1 dB près" "$reduit dB contre $inactif dB"
done

if [ "$echecs" -ne 0 ]; then echo "$echecs écart(s)."; exit 1; fi
echo "Tout concorde."
