#!/usr/bin/env bash
# How long the editor's first opening takes when a user's font folder holds a crafted TrueType
# collection: many.ttf in ~/.fonts, about 6.4 MB claiming 200,000 faces of one real font
# (bench/make-font-collection.py), against the same home with an empty ~/.fonts. The font scan of
# that opening opens each face a file claims up to its bound, 256 faces of a file and 20,000 in
# all. The runs alternate between the two homes and the bundles (bench/editor-open.sh), so that a
# machine whose speed drifts meets each alike.
#
#   bench/font-collection-open.sh [RUNS [FACES [FILES]]] BUNDLE [BUNDLE...]
#
# RUNS processes per bundle and home (5 by default), FACES the faces the file claims (200000),
# FILES how many names the folder has for it (1: many.ttf alone; more adds links to it, and from
# 79 on the bound in all is what ends the scan). Needs a display (run it through
# tools/with-display.sh on a machine without one); MERIDANE_HOST names another host, as for
# bench/editor-open.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
faces=200000
files=1
[[ "${1:-}" =~ ^[0-9]+$ ]] && { runs=$1; shift; }
[[ "${1:-}" =~ ^[0-9]+$ ]] && { faces=$1; shift; }
[[ "${1:-}" =~ ^[0-9]+$ ]] && { files=$1; shift; }
[[ $# -gt 0 ]] || { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 1; }

homes=$(mktemp -d)
trap 'rm -rf "$homes"' EXIT
fonts="$homes/collection/.fonts"
mkdir -p "$homes/empty/.fonts" "$fonts"
python3 bench/make-font-collection.py resources/fonts/Play-Regular.ttf "$faces" "$fonts/many.ttf"
for ((link = 2; link <= files; ++link)); do
    ln -s many.ttf "$fonts/many-$link.ttf"
done
echo "many.ttf: $(stat -c %s "$fonts/many.ttf") bytes, $faces faces, $files names for it"

MERIDANE_HOMES="$homes/empty:$homes/collection" bench/editor-open.sh "$runs" 0 "$@"
