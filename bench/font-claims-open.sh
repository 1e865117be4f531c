#!/usr/bin/env bash
# How long the editor's first opening takes, and how much memory the process holds, when a user's
# font folder holds files that claim more than they hold: each case is ~/.fonts of a scratch home,
# made here at run time, against the same home with an empty ~/.fonts. The runs alternate between
# the homes and the bundles (bench/editor-open.sh), so that a machine whose speed drifts meets each
# alike.
#
#   bench/font-claims-open.sh [RUNS] BUNDLE [BUNDLE...]
#
# RUNS processes per bundle and home (5 by default). MERIDANE_FONT_CASES names the cases to run,
# separated by spaces (all five by default):
#   sparse-collection   a sparse collection of 1 GB claiming a face per 32 bytes
#   most-faces          a sparse 64 MiB collection claiming FreeType's most faces (2,097,152),
#                       reached by 100 names (links and hard links, some in a sub-folder)
#   many-names          a collection of 200,000 faces (6.4 MB), reached by 100 names
#   many-tables         40 copies of a collection of 256 faces whose face claims 65,535 tables
#   type1               a PFB whose binary segment claims 1 GB (a few KB on disk)
# and, not among the five, at-bounds: 79 copies of a collection of 256 faces whose face has 256
# tables and 512 name records, the most the scan still opens of each, and 20,000 faces in all;
# and the claims beyond those (bench/make-font-claims.py), each in a file of its own:
#   cmap-100k, cmap-1m  a character map of 65,535 records on one subtable of 100,000 (1,000,000)
#                       groups
#   cvt                 control values of 512 MiB, which FreeType holds in 1 GiB
#   fvar                variation axes whose named instances claim 2 GB
#   cff, cff2           CFF (CFF2) data whose global subroutines claim 1 GB
#   bare-cff            CFF data alone, of 256 faces
#   resource-fork       a Mac resource fork of 256 faces of 16 MiB each (all one hole)
#   bdf                 a bitmap font in text of 20,000 glyphs claiming 64 KB each
#   gzip-pcf            a bitmap font whose table lies 1 GiB on, gzip-compressed (1 MB), named .pcf
#   woff2-14, woff2-40  14 (40) copies of a WOFF2 collection of 256 faces
#   type1-2500          2,500 copies of a Type 1 font read in just under 1 MiB
#   noto                Debian's Noto fonts (fonts-noto-core, -extra, -ui-core, -ui-extra, -mono,
#                       -cjk, -cjk-extra, -color-emoji), downloaded and unpacked here (needs
#                       Debian's package archive); the first opening's wait lists them whole
#                       (tools/testhost's --typefaces shows it)
# MERIDANE_FONT_CASES=beyond runs all of those but noto.
# Needs a display (run it through tools/with-display.sh on a machine without one); MERIDANE_HOST
# names another host, as for bench/editor-open.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
[[ "${1:-}" =~ ^[0-9]+$ ]] && { runs=$1; shift; }
[[ $# -gt 0 ]] || { sed -n '2,38p' "$0" | sed 's/^# \{0,1\}//'; exit 1; }
cases=(${MERIDANE_FONT_CASES:-sparse-collection most-faces many-names many-tables type1})
[[ "${cases[*]}" == beyond ]] && cases=(cmap-100k cmap-1m cvt fvar cff cff2 bare-cff resource-fork bdf gzip-pcf woff2-14 woff2-40 type1-2500)

homes=$(mktemp -d)
trap 'rm -rf "$homes"' EXIT
font=resources/fonts/Play-Regular.ttf

# COUNT names for the file FILE in its folder: itself, then symbolic links beside it and hard
# links in a sub-folder, by turns.
names() {
    local file=$1 count=$2 folder n
    folder=$(dirname "$file")
    mkdir -p "$folder/more"
    for ((n = 2; n <= count; ++n)); do
        if ((n % 2)); then ln -s "$(basename "$file")" "$folder/link-$n.ttf"; else ln "$file" "$folder/more/hard-$n.ttf"; fi
    done
}

# COUNT copies of the file FILE beside it.
copies() {
    local file=$1 count=$2 n
    for ((n = 2; n <= count; ++n)); do cp "$file" "${file%.ttf}-$n.ttf"; done
}

mkdir -p "$homes/empty/.fonts"
list="$homes/empty"
for name in "${cases[@]}"; do
    fonts="$homes/$name/.fonts"
    mkdir -p "$fonts"
    case $name in
        sparse-collection) python3 bench/make-font-collection.py --sparse "$font" $(((1 << 30) / 32)) "$fonts/sparse.ttf" ;;
        most-faces) python3 bench/make-font-collection.py --sparse "$font" 2097152 "$fonts/most.ttf"; names "$fonts/most.ttf" 100 ;;
        many-names) python3 bench/make-font-collection.py "$font" 200000 "$fonts/many.ttf"; names "$fonts/many.ttf" 100 ;;
        many-tables) python3 bench/make-font-collection.py --tables 65535 "$font" 256 "$fonts/tables.ttf"; copies "$fonts/tables.ttf" 40 ;;
        at-bounds) python3 bench/make-font-collection.py --tables 256 --names 512 "$font" 256 "$fonts/bounds.ttf"; copies "$fonts/bounds.ttf" 79 ;;
        type1) python3 bench/make-type1-claim.py $((1 << 30)) "$fonts/claim.pfb" ;;
        cmap-100k) python3 bench/make-font-claims.py cmap "$font" "$fonts/cmap.ttf" 100000 ;;
        cmap-1m) python3 bench/make-font-claims.py cmap "$font" "$fonts/cmap.ttf" 1000000 ;;
        cvt | fvar | cff | cff2 | bare-cff | resource-fork | bdf) python3 bench/make-font-claims.py "$name" "$font" "$fonts/$name.ttf" ;;
        gzip-pcf) python3 bench/make-font-claims.py gzip "$font" "$fonts/zeros.pcf" ;;
        woff2-14 | woff2-40) python3 bench/make-font-claims.py woff2 "$font" "$fonts/woff2.ttf"; copies "$fonts/woff2.ttf" "${name#woff2-}" ;;
        type1-2500)
            python3 bench/make-type1-claim.py --font $(((1 << 20) - 4096)) "$fonts/type1.pfb"
            for ((n = 2; n <= 2500; ++n)); do cp --sparse=always "$fonts/type1.pfb" "$fonts/type1-$n.pfb"; done ;;
        noto)
            mkdir -p "$homes/debs"
            (cd "$homes/debs" && apt-get download fonts-noto-core fonts-noto-extra fonts-noto-ui-core fonts-noto-ui-extra \
                fonts-noto-mono fonts-noto-cjk fonts-noto-cjk-extra fonts-noto-color-emoji >/dev/null)
            for deb in "$homes"/debs/*.deb; do dpkg-deb -x "$deb" "$homes/noto-root"; done
            ln -s "$homes/noto-root/usr/share/fonts" "$fonts/noto" ;;
        *) echo "no case named $name" >&2; exit 1 ;;
    esac
    echo "$name: $(find -L "$fonts" -name "*.ttf" -o -name "*.pfb" -o -name "*.pcf" -o -name "*.otf" | wc -l) names, $(du -skL "$fonts" | cut -f1) KB on disk"
    list="$list:$homes/$name"
done

MERIDANE_HOMES="$list" bench/editor-open.sh "$runs" 0 "$@"
