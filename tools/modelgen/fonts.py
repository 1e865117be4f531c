#!/usr/bin/python3
"""Fonts of the editor, as embedded TrueType files with their OFL licences.

    apt-get install -y --no-install-recommends fonts-play woff2 python3-fonttools python3-brotli
    /usr/bin/python3 tools/modelgen/fonts.py

- Play Regular/Bold: copied unchanged from Debian's fonts-play.
- IBM Plex Sans JP Regular/Bold: the npm package @ibm/plex-sans-jp ships WOFF/WOFF2
  only. `npm pack` fetches the tarball (a pinned version) without running any install
  script, woff2_decompress turns the WOFF2 into TrueType, and fontTools keeps Latin, kana,
  JIS X 0208 symbols and level-1 kanji plus the marks the editor draws (about 1 MB per
  weight instead of 5.7 MB: the resources are compiled into C++ source, and every build
  pays for their size).
- The subset is a modified version under the OFL, whose Reserved Font Name is "Plex": its
  family, full, unique and PostScript names become SUBSET_FAMILY below. Copyright, licence
  and trademark notices stay as they are. The file names and resource names stay.
- The source's own timestamps are kept, so the same inputs give the same bytes.
"""
import glob
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "resources", "fonts")
PLAY_DIR = "/usr/share/fonts/truetype/play"
PLAY_COPYRIGHT = "/usr/share/doc/fonts-play/copyright"
PLEX_PACKAGE = "@ibm/plex-sans-jp@3.0.0"

# The name the modified subset goes by (never the reserved "Plex", nor "IBM").
SUBSET_FAMILY = "Meridane Sans JP"

# characters the editor's texts need beyond the ranges below
EXTRA = "▶▸◀●○▲▼→←↑↓±—–≈≤≥×÷※・…閾"


def jis_x0208(rows):
    chars = set()
    for r in rows:
        for c in range(1, 95):
            try:
                chars.add(bytes([0xA0 + r, 0xA0 + c]).decode("euc_jp"))
            except UnicodeDecodeError:
                pass
    return chars


def subset_codepoints():
    cps = set(range(0x20, 0x7F)) | set(range(0xA0, 0x180))
    cps |= set(range(0x2000, 0x2070))          # general punctuation
    cps |= set(range(0x3000, 0x3100))          # CJK punctuation, hiragana, katakana
    cps |= set(range(0x31F0, 0x3200))          # katakana phonetic extensions
    cps |= set(range(0xFF01, 0xFFA0))          # full-width forms, half-width katakana
    cps |= {ord(ch) for ch in jis_x0208(range(1, 9))}     # JIS symbols, Greek, Cyrillic
    cps |= {ord(ch) for ch in jis_x0208(range(16, 48))}   # level-1 kanji (2,965)
    cps |= {ord(ch) for ch in EXTRA}
    return sorted(cps)


def play():
    for name in ("Play-Regular.ttf", "Play-Bold.ttf"):
        shutil.copyfile(os.path.join(PLAY_DIR, name), os.path.join(OUT, name))
    # the OFL text sits in Debian's copyright file, indented one space, "." for blank lines
    with open(PLAY_COPYRIGHT, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("Files: Play-*.ttf"))
    body = []
    copyright_line = ""
    for l in lines[start + 1:]:
        if l.startswith("Copyright:"):
            copyright_line = l[len("Copyright:"):].strip()
            continue
        if l.startswith("License:"):
            continue
        if not l.startswith(" "):
            break
        body.append("" if l.strip() == "." else l[1:])
    with open(os.path.join(OUT, "Play-OFL.txt"), "w", encoding="utf-8") as f:
        f.write(f"Play: Copyright (c) {copyright_line}\n\n" + "\n".join(body).strip() + "\n")


def rename_subset(font, weight):
    """Gives the subset a family of its own: name IDs 1, 3, 4, 6 and 16 (and 17/21/22 when present)."""
    name = font["name"]
    version = name.getDebugName(5) or ""
    version = version.replace("Version", "").strip()
    ps_family = SUBSET_FAMILY.replace(" ", "")
    full = SUBSET_FAMILY if weight == "Regular" else f"{SUBSET_FAMILY} {weight}"
    renamed = {
        1: SUBSET_FAMILY,
        3: f"{ps_family}-{weight};{version}",
        4: full,
        6: f"{ps_family}-{weight}",
        16: SUBSET_FAMILY,
        21: SUBSET_FAMILY,
    }
    for record in name.names:
        if record.nameID in renamed:
            record.string = renamed[record.nameID]
    for record in name.names:
        if record.nameID in (1, 3, 4, 6, 16, 17, 18, 21, 22):
            text = record.toUnicode()
            assert "Plex" not in text and "IBM" not in text, (record.nameID, text)


def plex():
    from fontTools import subset
    from fontTools.ttLib import TTFont
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.check_call(["npm", "pack", PLEX_PACKAGE, "--silent"], cwd=tmp,
                              stdout=subprocess.DEVNULL)
        tgz = glob.glob(os.path.join(tmp, "*.tgz"))[0]
        with tarfile.open(tgz) as t:
            members = [m for m in t.getmembers() if m.name in (
                "package/LICENSE.txt",
                "package/fonts/complete/woff2/hinted/IBMPlexSansJP-Regular.woff2",
                "package/fonts/complete/woff2/hinted/IBMPlexSansJP-Bold.woff2")]
            t.extractall(tmp, members=members)
        shutil.copyfile(os.path.join(tmp, "package", "LICENSE.txt"),
                        os.path.join(OUT, "IBMPlexSansJP-OFL.txt"))
        cps = subset_codepoints()
        for weight in ("Regular", "Bold"):
            woff2 = os.path.join(tmp, "package", "fonts", "complete", "woff2", "hinted",
                                 f"IBMPlexSansJP-{weight}.woff2")
            subprocess.check_call(["woff2_decompress", woff2], stdout=subprocess.DEVNULL)
            ttf = woff2[:-6] + ".ttf"
            opts = subset.Options()
            opts.name_IDs = ["*"]            # keep copyright and licence records
            opts.name_languages = ["*"]
            opts.notdef_outline = True
            opts.glyph_names = False
            opts.hinting = False              # JUCE draws outlines unhinted
            opts.drop_tables += ["meta"]
            font = TTFont(ttf, recalcTimestamp=False)
            sub = subset.Subsetter(opts)
            sub.populate(unicodes=cps)
            sub.subset(font)
            rename_subset(font, weight)
            font.flavor = None
            font.save(os.path.join(OUT, f"IBMPlexSansJP-{weight}.ttf"))


def main():
    os.makedirs(OUT, exist_ok=True)
    play()
    plex()
    for name in sorted(os.listdir(OUT)):
        print(name, os.path.getsize(os.path.join(OUT, name)))


if __name__ == "__main__":
    sys.exit(main())
