#!/usr/bin/env python3
"""Writes a TrueType collection that claims FACES faces, each of them the font FONT: the font's
table directory and tables are stored once, and every entry of the collection's offset table
points at them. The file is padded to 32 bytes a face, the least FreeType accepts for the faces it
claims, so that 200,000 faces take about 6.4 MB: what a crafted file in a font folder costs the
font scan of the editor's first opening (bench/font-collection-open.sh, bench/font-claims-open.sh).

    bench/make-font-collection.py [--sparse] [--tables N] [--names N] FONT FACES OUT

--sparse writes only the first 256 entries of the offset table (as many faces as a scan ever
opened of a file) and leaves the rest of the table and the padding a hole: a file that claims
FACES faces at little cost on disk. --tables N makes the font's directory claim N tables, its own
and then entries that point past the end of the file (FreeType reads them all on every open, and
skips those). --names N gives the font's 'name' table N records, its own and then copies of its
first under names of the font's own numbers (FreeType reads them all on every open).
"""
import argparse
import struct
import sys


def with_names(font: bytes, names: int) -> bytes:
    (tables,) = struct.unpack_from(">H", font, 4)
    out = bytearray(font)
    for table in range(tables):
        tag, checksum, offset, length = struct.unpack_from(">4sIII", font, 12 + 16 * table)
        if tag != b"name":
            continue
        _, own, storage = struct.unpack_from(">HHH", font, offset)
        if names <= own:
            continue
        records = font[offset + 6 : offset + 6 + 12 * own]
        first = bytearray(records[:12])
        for name in range(own, names):
            struct.pack_into(">H", first, 6, 256 + name % 32000)
            records += bytes(first)
        strings = font[offset + storage : offset + length]
        replaced = struct.pack(">HHH", 0, names, 6 + len(records)) + records + strings
        at = (len(out) + 3) & ~3
        out = out.ljust(at, b"\0") + replaced
        struct.pack_into(">4sIII", out, 12 + 16 * table, tag, checksum, at, len(replaced))
    return bytes(out)


def with_tables(font: bytes, tables: int) -> bytes:
    (own,) = struct.unpack_from(">H", font, 4)
    if tables <= own:
        return font
    added = 16 * (tables - own)
    out = bytearray(font[: 12 + 16 * own]) + bytearray(added) + font[12 + 16 * own :]
    struct.pack_into(">H", out, 4, tables)
    for table in range(own):
        at = 12 + 16 * table + 8
        (offset,) = struct.unpack_from(">I", out, at)
        struct.pack_into(">I", out, at, offset + added)
    for table in range(own, tables):
        struct.pack_into(">4sIII", out, 12 + 16 * table, struct.pack(">I", 0x7A000000 | table), 0, 0xFFFFFFF0, 0)
    return bytes(out)


def write_collection(font: bytes, faces: int, out_path: str, sparse: bool) -> None:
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
        if offset != 0xFFFFFFF0:
            struct.pack_into(">I", embedded, at, offset + base)
    written = min(faces, 256) if sparse else faces
    head = struct.pack(">4sII", b"ttcf", 0x00010000, faces) + struct.pack(f">{written}I", *([base] * written))
    with open(out_path, "wb") as out:
        out.write(head)
        if not sparse:
            out.write(bytes(base - len(head)))
        out.seek(base)
        out.write(embedded)
        out.truncate(max(32 * faces, base + len(embedded)))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sparse", action="store_true")
    parser.add_argument("--tables", type=int, default=0)
    parser.add_argument("--names", type=int, default=0)
    parser.add_argument("font")
    parser.add_argument("faces", type=int)
    parser.add_argument("out")
    args = parser.parse_args()
    with open(args.font, "rb") as f:
        font = f.read()
    write_collection(with_tables(with_names(font, args.names), args.tables), args.faces, args.out, args.sparse)


if __name__ == "__main__":
    main()
