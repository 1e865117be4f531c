#!/usr/bin/env python3
"""Writes a font file whose claims FreeType trusts beyond the font scan's looks at a file (its
bounds on faces, tables, name records, Type 1 segments): each makes FreeType walk, allocate or
unpack what it claims on every open, at a few KB to a few MB on disk (sparse files where the claim
is a size). For bench/font-claims-open.sh; never stored.

    bench/make-font-claims.py KIND FONT OUT [COUNT]

KIND is one of
  cmap          FONT with a character map of 65,535 encoding records all pointing at one
                subtable of COUNT groups (100,000 by default)
  cvt           FONT with control values of 512 MiB, which FreeType holds in 1 GiB
  fvar          FONT with variation axes whose 32,511 named instances claim 2 GB
  cff, cff2     an OpenType font of CFF (or CFF2) data whose global subroutines claim 1 GB
  bare-cff      CFF data alone, of 256 faces, whose global subroutines claim 64 MiB
  resource-fork a Mac resource fork of 256 faces, each FONT padded to 16 MiB (a hole)
  bdf           a bitmap font in text of 20,000 glyphs, each claiming a bitmap of 64 KB
  gzip          a bitmap font's header whose one table lies 1 GiB on, compressed with gzip
  woff2         a WOFF2 collection of 256 faces of FONT, each table written once
"""
import ctypes
import gzip
import struct
import sys

GB = 1 << 30


def u16(b, o):
    return struct.unpack_from(">H", b, o)[0]


def u32(b, o):
    return struct.unpack_from(">I", b, o)[0]


def tables(font):
    """The font's table records: tag, checksum, offset, length."""
    return [struct.unpack_from(">4sIII", font, 12 + 16 * i) for i in range(u16(font, 4))]


def sfnt(version, entries):
    """A font of the tables given (tag, content), in that order, with a directory before them;
    content may be (offset, length) for a table that lies elsewhere."""
    out = bytearray(struct.pack(">4sHHHH", version, len(entries), 0, 0, 0))
    at = 12 + 16 * len(entries)
    data = bytearray()
    for tag, content in entries:
        if isinstance(content, tuple):
            out += struct.pack(">4sIII", tag, 0, content[0], content[1])
            continue
        out += struct.pack(">4sIII", tag, 0, at + len(data), len(content))
        data += content + b"\0" * (-len(content) % 4)
    return bytes(out + data)


def replaced(font, tag, content):
    """The font with the table `tag` (added if missing) replaced; (offset, length) for a claim."""
    entries = [(t, font[o:o + n]) for t, _, o, n in tables(font) if t != tag]
    return sfnt(font[:4], entries + [(tag, content)])


def write_sparse(path, data, size):
    with open(path, "wb") as out:
        out.write(data)
        out.truncate(max(size, len(data)))


def cmap(font, groups):
    records = 65535
    head = struct.pack(">HH", 0, records)
    first = 4 + 8 * records
    head += struct.pack(">HHI", 3, 10, first) * records
    sub = struct.pack(">HHIII", 12, 0, 16 + 12 * groups, 0, groups)
    sub += b"".join(struct.pack(">III", 0x10000 + 2 * g, 0x10000 + 2 * g, 1) for g in range(groups))
    return replaced(font, b"cmap", head + sub)


def cvt(font, path):
    # FreeType holds each value in four bytes, and refuses an array of more than 2 GB.
    claimed = GB // 2
    base = replaced(font, b"cvt ", b"\0\0")
    offset = (len(base) + 3) & ~3
    write_sparse(path, replaced(font, b"cvt ", (offset + 64, claimed)), offset + 64 + claimed)


def fvar(font, path):
    axes, instances = 0x3FFE, 0x7EFF
    size = 4 + 4 * axes
    table = struct.pack(">IHHHHHH", 0x00010000, 16, 2, axes, 20, instances, size)
    # Each axis's default differs from every instance's values (a hole of zeros).
    table += struct.pack(">4sIIIHH", b"wght", 0, 0x10000, 0x20000, 0, 256) * axes
    length = len(table) + size * instances
    base = replaced(font, b"fvar", (0, 0))
    offset = (len(base) + 3) & ~3
    head = replaced(font, b"fvar", (offset, length))
    write_sparse(path, head + b"\0" * (offset - len(head)) + table, offset + length)


def cff_index(items, count_bytes=2):
    out = struct.pack(">I" if count_bytes == 4 else ">H", len(items))
    if not items:
        return out
    off_size = 1 if sum(map(len, items)) < 255 else 2
    out += bytes([off_size])
    pos = 1
    offsets = [pos]
    for item in items:
        pos += len(item)
        offsets.append(pos)
    out += b"".join(o.to_bytes(off_size, "big") for o in offsets)
    return out + b"".join(items)


def claiming_index(size, count_bytes=2):
    """An INDEX of one item claiming `size` bytes, its data a hole."""
    return struct.pack(">I" if count_bytes == 4 else ">H", 1) + bytes([4]) + struct.pack(">II", 1, 1 + size)


def cff_data(faces, subrs):
    names = [b"Claim%d" % n for n in range(faces)]
    return (bytes([1, 0, 4, 4]) + cff_index(names) + cff_index([b""] * faces) + cff_index([])
            + claiming_index(subrs))


def cff(font, path, version):
    if version == 2:
        top = b""
        data = bytes([2, 0, 5]) + struct.pack(">H", len(top)) + top + claiming_index(GB, 4)
        tag = b"CFF2"
    else:
        data = cff_data(1, GB)
        tag = b"CFF "
    entries = [(t, font[o:o + n]) for t, _, o, n in tables(font) if t not in (b"glyf", b"loca")]
    head = sfnt(b"OTTO", entries + [(tag, data)])
    offset = (len(head) + 3) & ~3
    head = sfnt(b"OTTO", entries + [(tag, (offset, len(data) + GB))])
    write_sparse(path, head + b"\0" * (offset - len(head)) + data, offset + len(data) + GB)


def bare_cff(path):
    data = cff_data(256, 64 << 20)
    write_sparse(path, data, len(data) + (64 << 20))


def resource_fork(font, path):
    faces, padded = 256, 0xFFFFFF     # the most FreeType reads of a resource
    data_offset = 256
    data = struct.pack(">I", padded) + font
    map_offset = data_offset + 4 + padded
    type_list = struct.pack(">H", 0) + struct.pack(">4sHH", b"sfnt", faces - 1, 2 + 8)
    refs = b"".join(struct.pack(">HHII", 128 + n, 0xFFFF, 0, 0) for n in range(faces))
    body = struct.pack(">IIIIIHHHH", 0, 0, 0, 0, 0, 0, 0, 28, 28 + len(type_list) + len(refs)) + type_list + refs
    header = struct.pack(">IIII", data_offset, map_offset, 4 + padded, len(body))
    body = header + body[16:]
    with open(path, "wb") as out:
        out.write(header + b"\0" * (data_offset - 16) + data)
        out.seek(map_offset)
        out.write(body)


def bdf(path):
    # FreeType allocates each glyph's bitmap by its box, up to 64 KB, whatever the lines hold.
    glyphs = 20000
    text = ["STARTFONT 2.1", "FONT -misc-claim-medium-r-normal--8-80-75-75-c-50-iso10646-1", "SIZE 8 75 75",
            "FONTBOUNDINGBOX 1000 524 0 0", "CHARS %d" % glyphs]
    for n in range(glyphs):
        text += ["STARTCHAR g%d" % n, "ENCODING %d" % (65 + n), "SWIDTH 500 0", "DWIDTH 8 0",
                 "BBX 1000 524 0 0", "BITMAP", "00", "ENDCHAR"]
    text.append("ENDFONT")
    with open(path, "w") as out:
        out.write("\n".join(text) + "\n")


def gzip_file(path):
    # FreeType unpacks the stream as far as the table to find it there.
    with gzip.open(path, "wb", compresslevel=9) as out:
        out.write(b"\x01fcp" + struct.pack("<I", 1) + struct.pack("<IIII", 1, 0, 64, GB))
        block = b"\0" * (1 << 20)
        for _ in range(1024):
            out.write(block)
        out.write(b"\0" * 64)


def woff2(font, path):
    faces = 256
    # FreeType takes glyf and loca only next to each other.
    entries = [t for t in tables(font) if t[0] != b"loca"]
    at = [t[0] for t in entries].index(b"glyf") + 1
    entries[at:at] = [t for t in tables(font) if t[0] == b"loca"]
    known = {b"cmap": 0, b"head": 1, b"hhea": 2, b"hmtx": 3, b"maxp": 4, b"name": 5, b"OS/2": 6, b"post": 7,
             b"cvt ": 8, b"fpgm": 9, b"glyf": 10, b"loca": 11, b"prep": 12, b"gasp": 17}

    def base128(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.append(0x80 | (n & 0x7F))
            n >>= 7
        return bytes(reversed(out))

    def uint255(n):
        return bytes([n]) if n < 253 else bytes([253]) + struct.pack(">H", n)

    directory = bytearray()
    stream = bytearray()
    for tag, _, offset, length in entries:
        index = known.get(tag, 63)
        version = 3 if tag in (b"glyf", b"loca") else 0
        directory += bytes([index | version << 6]) + (tag if index == 63 else b"") + base128(length)
        stream += font[offset:offset + length]
    collection = struct.pack(">I", 0x00010000) + uint255(faces)
    for _ in range(faces):
        collection += uint255(len(entries)) + font[:4] + b"".join(uint255(i) for i in range(len(entries)))

    encoder = ctypes.CDLL("libbrotlienc.so.1")
    encoder.BrotliEncoderCompress.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_size_t,
                                              ctypes.c_char_p, ctypes.POINTER(ctypes.c_size_t), ctypes.c_char_p]
    packed = ctypes.create_string_buffer(len(stream) + 1024)
    packed_size = ctypes.c_size_t(len(packed))
    encoder.BrotliEncoderCompress(11, 22, 0, len(stream), bytes(stream), ctypes.byref(packed_size), packed)
    body = bytes(directory) + collection + packed.raw[:packed_size.value]
    total = 12 + 4 * faces + faces * (12 + 16 * len(entries)) + sum((n + 3) & ~3 for *_, n in entries)
    body += b"\0" * (-len(body) % 4)
    header = struct.pack(">4s4sIHHIIHHIIIII", b"wOF2", b"ttcf", 48 + len(body), len(entries), 0, total,
                         packed_size.value, 1, 0, 0, 0, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(header + body)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    kind, font_path, path = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) == 5 else 100000
    font = open(font_path, "rb").read()
    if kind == "cmap":
        open(path, "wb").write(cmap(font, count))
    elif kind == "cvt":
        cvt(font, path)
    elif kind == "fvar":
        fvar(font, path)
    elif kind in ("cff", "cff2"):
        cff(font, path, 2 if kind == "cff2" else 1)
    elif kind == "bare-cff":
        bare_cff(path)
    elif kind == "resource-fork":
        resource_fork(font, path)
    elif kind == "bdf":
        bdf(path)
    elif kind == "gzip":
        gzip_file(path)
    elif kind == "woff2":
        woff2(font, path)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
