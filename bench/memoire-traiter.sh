#!/usr/bin/env bash
# Peak memory and time of the offline host on a 10-minute and a 60-minute mono file (48 kHz,
# 16 bits). The host streams the file through the plug-in in blocks, so both peaks should be
# the same. Run by hand after a build: bash bench/memoire-traiter.sh (MIRELUNE_BUILD names
# another build tree). Needs /usr/bin/time (package time) and about 400 MB in /tmp.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
case "${MIRELUNE_BUILD:-build}" in
  /*) arbre="$MIRELUNE_BUILD" ;;
  *) arbre="$racine/${MIRELUNE_BUILD:-build}" ;;
esac
hote="$arbre/tools/mirelune-traiter"
bundle="$arbre/plugin/Mirelune_artefacts/Release/VST3/Mirelune.vst3"
dossier="$(mktemp -d)"
trap 'rm -rf "$dossier"' EXIT

octet() { printf "\\x$(printf %02x $(( $1 & 255 )))"; }
le16() { octet "$1"; octet $(( $1 >> 8 )); }
le32() { le16 $(( $1 & 65535 )); le16 $(( $1 >> 16 )); }

for minutes in 10 60; do
  trames=$(( minutes * 60 * 48000 ))
  octets=$(( trames * 2 ))
  fichier="$dossier/long-$minutes.wav"
  {
    printf 'RIFF'; le32 $(( 36 + octets )); printf 'WAVEfmt '
    le32 16; le16 1; le16 1; le32 48000; le32 96000; le16 2; le16 16
    printf 'data'; le32 "$octets"
    head -c "$octets" /dev/urandom | tr '\000-\377' '\000-\003\374-\377\000-\003\374-\377\000-\003\374-\377\000-\003\374-\377'
  } > "$fichier"
  VELMORA_PORT_ESSAI=20870 xvfb-run -a /usr/bin/time -f "$minutes min : pointe mémoire %M ko, durée %e s" \
    "$hote" --plugin "$bundle" --entree "$fichier" > /dev/null
done
