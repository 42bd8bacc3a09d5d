#!/usr/bin/env bash
# Installs the built bundle where Linux hosts look (~/.vst3/Mirelune.vst3), then denoises a
# recording through it with the project's offline host, once and in full, and prints the
# levels before and after and where the result is.
#
#   bash scripts/traiter.sh [RECORDING.wav] [--apprendre-jusqua S] [id=value ...]
#   bash scripts/traiter.sh --help
#
# Results go to build/traitement/NAME-mirelune.wav; an earlier result of that name is kept
# and the new one gets the next free number (NAME-mirelune-2.wav ...). The recording itself
# is never written. Without a recording it generates the project's test recording and
# processes it with reduction=18 ronflement=1 unless other values are given. Run
# scripts/setup.sh first: it installs the packages and builds the tree in build/
# (MIRELUNE_BUILD names another build tree, relative to the project or absolute).
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
case "${MIRELUNE_BUILD:-build}" in
  /*) arbre="$MIRELUNE_BUILD" ;;
  *) arbre="$racine/${MIRELUNE_BUILD:-build}" ;;
esac

bundle="$arbre/plugin/Mirelune_artefacts/Release/VST3/Mirelune.vst3"
hote="$arbre/tools/mirelune-traiter"
dossier="$arbre/traitement"
pret=1
if [ ! -d "$bundle" ] || [ ! -x "$hote" ]; then pret=0; fi

if [ "${1:-}" = --help ] || [ "${1:-}" = -h ] || [ "${1:-}" = --aide ]; then
  cat <<FIN
usage : bash scripts/traiter.sh [ENREGISTREMENT.wav] [--apprendre-jusqua S] [id=valeur ...]

Passe un enregistrement WAV (mono ou stéréo, de n'importe quel dossier) dans Mirelune, une
fois et en entier, et écrit le résultat dans $dossier/NOM-mirelune.wav,
codé comme l'entrée. Un résultat précédent du même nom est gardé : le nouveau prend le
numéro libre suivant (NOM-mirelune-2.wav...). L'enregistrement n'est jamais modifié.
Sans enregistrement, l'enregistrement d'essai est généré et traité
(reduction=18 ronflement=1 par défaut).

Exemple : bash scripts/traiter.sh ~/prises/voix.wav --apprendre-jusqua 2 reduction=15

FIN
  if [ "$pret" = 0 ]; then
    echo "La liste des paramètres vient du plug-in construit : lancez d'abord bash scripts/setup.sh" >&2
    exit 0
  fi
  exec "$hote" --plugin "$bundle" --help
fi

if [ "$pret" = 0 ]; then
  echo "Le bundle ou l'hôte hors ligne manque : lancez d'abord bash scripts/setup.sh" >&2
  exit 1
fi

arguments=(--plugin "$HOME/.vst3/Mirelune.vst3")
if [ $# -gt 0 ] && [[ "$1" != -* ]] && [[ "$1" != *=* ]]; then
  if [ ! -f "$1" ]; then
    echo "Enregistrement introuvable : $1" >&2
    exit 1
  fi
  entree="$(cd "$(dirname -- "$1")" && pwd)/$(basename -- "$1")"
  shift
  nom="$(basename -- "${entree%.*}")"
  mkdir -p "$dossier"
  sortie="$dossier/$nom-mirelune.wav"
  numero=2
  while [ -e "$sortie" ] || [ -L "$sortie" ]; do
    sortie="$dossier/$nom-mirelune-$numero.wav"
    numero=$((numero + 1))
  done
  if [ "$numero" -gt 2 ]; then
    echo "Un résultat $nom-mirelune.wav existe déjà : il est gardé, le nouveau s'appelle $(basename -- "$sortie")"
  fi
  arguments+=(--entree "$entree" --sortie "$sortie")
else
  sortie="$dossier/mirelune-essai-traite.wav"
  if [ -e "$sortie" ]; then
    echo "Le résultat d'essai précédent est remplacé : $sortie"
  fi
  arguments+=(--sortie "$sortie")
  if [ $# -eq 0 ]; then set -- reduction=18 ronflement=1; fi
fi

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Mirelune.vst3"
cp -R "$bundle" "$HOME/.vst3/Mirelune.vst3"
echo "Bundle installé : $HOME/.vst3/Mirelune.vst3"

exec "$hote" "${arguments[@]}" "$@"
