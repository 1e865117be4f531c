#!/usr/bin/env bash
# How long the editor's first opening takes when a user's font folder holds crafted TrueType
# collections: many.ttf in ~/.fonts, claiming FACES faces of one real font
# (bench/make-font-collection.py, 32 bytes a face), and copies of it, against the same home with an
# empty ~/.fonts. The font scan of that opening opens every face of a collection of at most 256
# faces, leaves alone one that claims more, and opens at most 20,000 faces in all. The runs
# alternate between the two homes and the bundles (bench/editor-open.sh), so that a machine whose
# speed drifts meets each alike.
#
#   bench/font-collection-open.sh [RUNS [FACES [FILES]]] BUNDLE [BUNDLE...]
#
# RUNS processes per bundle and home (5 by default), FACES the faces the file claims (256), FILES
# how many such files the folder holds (1: many.ttf alone; more adds copies, since the scan opens a
# file once however many links lead to it: 79 copies of 256 faces reach the bound in all). Needs a
# display (run it through tools/with-display.sh on a machine without one); MERIDANE_HOST names
# another host, as for bench/editor-open.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
faces=256
files=1
[[ "${1:-}" =~ ^[0-9]+$ ]] && { runs=$1; shift; }
[[ "${1:-}" =~ ^[0-9]+$ ]] && { faces=$1; shift; }
[[ "${1:-}" =~ ^[0-9]+$ ]] && { files=$1; shift; }
[[ $# -gt 0 ]] || { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 1; }

homes=$(mktemp -d)
trap 'rm -rf "$homes"' EXIT
fonts="$homes/collection/.fonts"
mkdir -p "$homes/empty/.fonts" "$fonts"
python3 bench/make-font-collection.py resources/fonts/Play-Regular.ttf "$faces" "$fonts/many.ttf"
for ((copy = 2; copy <= files; ++copy)); do
    cp "$fonts/many.ttf" "$fonts/many-$copy.ttf"
done
echo "many.ttf: $(stat -c %s "$fonts/many.ttf") bytes, $faces faces, $files files of it"

MERIDANE_HOMES="$homes/empty:$homes/collection" bench/editor-open.sh "$runs" 0 "$@"
