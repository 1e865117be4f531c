#!/usr/bin/env python3
"""Writes a Type 1 font in binary form (PFB) whose binary segment claims SIZE bytes: a clear-text
segment that names the font, the binary segment's header, then a hole up to the claimed end and
the end mark. FreeType copies and decrypts the binary segment whole on opening the font, so the
file costs the font scan of the editor's first opening what it claims, at a few KB on disk
(bench/font-claims-open.sh).

    bench/make-type1-claim.py SIZE OUT
    bench/make-type1-claim.py --font SIZE OUT

With --font, a whole font that FreeType opens (a space and .notdef, their private part encrypted),
its clear text padded with a hole (white space to PostScript) until FreeType reads SIZE bytes.
"""
import struct
import sys

CLEAR = b"%!PS-AdobeFont-1.0: Claim 001.000\n/FontName /Claim def\ncurrentfile eexec\n"


def encrypted(plain: bytes, key: int) -> bytes:
    out = bytearray()
    for p in plain:
        c = p ^ (key >> 8)
        key = ((c + key) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


def write_font(size: int, out_path: str) -> None:
    clear = (b"%!PS-AdobeFont-1.0: Claim-Regular 001.000\n12 dict begin\n/FontInfo 2 dict dup begin\n"
             b"/FamilyName (Claim) readonly def\n/Weight (Regular) readonly def\nend readonly def\n"
             b"/FontName /Claim-Regular def\n/Encoding StandardEncoding def\n/PaintType 0 def\n/FontType 1 def\n"
             b"/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 500 700} readonly def\n"
             b"currentdict end\ncurrentfile eexec\n")
    glyph = encrypted(b"\0\0\0\0\x8b\xf8\x88\x0d\x0e", 4330)
    strings = b"".join(b"/" + n + b" 9 RD " + glyph + b" ND\n" for n in (b".notdef", b"space"))
    secret = encrypted(b"\0\0\0\0dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                       b"/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n/BlueValues [] def\n"
                       b"/MinFeature {16 16} def\n/password 5839 def\n2 index /CharStrings 2 dict dup begin\n" + strings +
                       b"end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
                       b"mark currentfile closefile\n", 55665)
    closing = (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
    padding = size - (6 + len(clear) + 6 + len(secret))
    with open(out_path, "wb") as out:
        out.write(b"\x80\x01" + struct.pack("<I", len(clear) + padding) + clear)
        out.seek(6 + len(clear) + padding)
        out.write(b"\x80\x02" + struct.pack("<I", len(secret)) + secret)
        out.write(b"\x80\x01" + struct.pack("<I", len(closing)) + closing + b"\x80\x03")


def main() -> None:
    if len(sys.argv) == 4 and sys.argv[1] == "--font":
        write_font(int(sys.argv[2]), sys.argv[3])
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    size, out_path = int(sys.argv[1]), sys.argv[2]
    with open(out_path, "wb") as out:
        out.write(b"\x80\x01" + struct.pack("<I", len(CLEAR)) + CLEAR)
        out.write(b"\x80\x02" + struct.pack("<I", size) + b"\x01\x02\x03\x04")
        out.seek(6 + len(CLEAR) + 6 + size)
        out.write(b"\x80\x03")


if __name__ == "__main__":
    main()
