#!/usr/bin/env bash
# Installs the built bundle where Linux hosts look (~/.vst3/Mirelune.vst3), then denoises a
# recording through it with the project's offline host, once and in full, and prints the
# levels before and after and where the result is.
#
#   bash scripts/traiter.sh [RECORDING.wav] [id=value ...]
#
# Without a recording it generates the project's test recording (a voice in syllables with
# pauses, hiss and 50 Hz hum) and processes it with reduction=18 ronflement=1 unless other
# values are given. Values are in the parameter's units: reduction=18 (dB), sensibilite=5,
# lissage=50 (%), ronflement=0|1|2 (off, 50 Hz, 60 Hz), harmoniques=6, adaptatif=1,
# apprendre=0, ecoute=0, mix=100 (%), sortie=0 (dB). Results go to build/traitement/.
# Run scripts/setup.sh first: it installs the packages and builds the tree in build/
# (MIRELUNE_BUILD names another build tree).
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
arbre="$racine/${MIRELUNE_BUILD:-build}"

bundle="$arbre/plugin/Mirelune_artefacts/Release/VST3/Mirelune.vst3"
hote="$arbre/tools/mirelune-traiter"
if [ ! -d "$bundle" ] || [ ! -x "$hote" ]; then
  echo "Le bundle ou l'hôte hors ligne manque : lancez d'abord bash scripts/setup.sh" >&2
  exit 1
fi

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Mirelune.vst3"
cp -R "$bundle" "$HOME/.vst3/Mirelune.vst3"
echo "Bundle installé : $HOME/.vst3/Mirelune.vst3"

dossier="$arbre/traitement"
mkdir -p "$dossier"
arguments=(--plugin "$HOME/.vst3/Mirelune.vst3")

if [ $# -gt 0 ] && [[ "$1" != *=* ]]; then
  entree="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  shift
  nom="$(basename "${entree%.*}")"
  arguments+=(--entree "$entree" --sortie "$dossier/$nom-mirelune.wav")
else
  arguments+=(--sortie "$dossier/mirelune-essai-traite.wav")
  if [ $# -eq 0 ]; then set -- reduction=18 ronflement=1; fi
fi

exec "$hote" "${arguments[@]}" "$@"
