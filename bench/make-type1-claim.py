#!/usr/bin/env python3
"""Writes a Type 1 font in binary form (PFB) whose binary segment claims SIZE bytes: a clear-text
segment that names the font, the binary segment's header, then a hole up to the claimed end and
the end mark. FreeType copies and decrypts the binary segment whole on opening the font, so the
file costs the font scan of the editor's first opening what it claims, at a few KB on disk
(bench/font-claims-open.sh).

    bench/make-type1-claim.py SIZE OUT
"""
import struct
import sys

CLEAR = b"%!PS-AdobeFont-1.0: Claim 001.000\n/FontName /Claim def\ncurrentfile eexec\n"


def main() -> None:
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
