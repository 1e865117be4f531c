#!/usr/bin/env python3
"""Writes a TrueType collection that claims FACES faces, each of them the font FONT: the font's
table directory and tables are stored once, and every entry of the collection's offset table
points at them. The file is padded to 32 bytes a face, the least FreeType accepts for the faces it
claims, so that 200,000 faces take about 6.4 MB: what a crafted file in a font folder costs the
font scan of the editor's first opening (bench/font-collection-open.sh).

    bench/make-font-collection.py FONT FACES OUT
"""
import struct
import sys


def collection(font: bytes, faces: int) -> bytes:
    if font[:4] == b"ttcf":
        sys.exit("the font must be a single font, not a collection")
    # Table offsets inside a directory count from the start of the file, so the embedded copy's
    # offsets move by where it lands.
    base = (12 + 4 * faces + 3) & ~3
    embedded = bytearray(font)
    (tables,) = struct.unpack_from(">H", embedded, 4)
    for table in range(tables):
        at = 12 + 16 * table + 8
        (offset,) = struct.unpack_from(">I", embedded, at)
        struct.pack_into(">I", embedded, at, offset + base)
    head = struct.pack(">4sII", b"ttcf", 0x00010000, faces) + struct.pack(f">{faces}I", *([base] * faces))
    data = head.ljust(base, b"\0") + embedded
    return data.ljust(32 * faces, b"\0")


def main() -> None:
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    font_path, faces, out_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(font_path, "rb") as f:
        font = f.read()
    with open(out_path, "wb") as f:
        f.write(collection(font, faces))


if __name__ == "__main__":
    main()
