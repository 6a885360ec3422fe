#!/usr/bin/env python3
"""Writes the packed archive fixtures of tests/data/archive/.

Every archive is built here straight from the documented layout:

  header   version; then, by version: cipher flag (1), held word (2), compression
           mode, block count, stored block sizes, data size (3), build number,
           held word (4), no-debug-strings, no-blocking (5), block size in KiB (7),
           symbol-table byte and table (8); then the table size T, and in version 6
           and later with compression mode 2 the stored table size S
  table    folder count, folders (length, bytes); file count, files (length, bytes,
           reserved 0, offset in the data stream, size); raw deflate (level 9) when S
           is present; enciphered in whole 8-byte blocks when the cipher flag is set
  data     plain, or in mode 2 cut into blocks of B bytes, each stored raw when its
           deflate is not shorter than B, else as raw deflate; each enciphered by
           itself when the cipher flag is set

Compression is Python's zlib (window bits -15); the cipher is the Python model of
tools/make_blowfish_golden.py, itself checked against a reference Blowfish; name
hashes are the CRC-64 of tools/make_stream_fixtures.py.  None of it shares code
with the engine's archive reader or writer.

content/ holds the files the archives pack, byte for byte, and the sources the
writer tests put into an archive.  v8_replaced.wkarch and v8_removed.wkarch are
what rewriting v8.wkarch must produce (see writer_expectations below).

Usage: make_archive_fixtures.py [output folder]   (default tests/data/archive)
"""

import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_blowfish_golden as bf  # noqa: E402
from make_stream_fixtures import name_hash  # noqa: E402

_CIPHER = []


def cipher():
    if not _CIPHER:
        _CIPHER.append(bf.Cipher(bf.ENGINE_KEY, engine_entry=True))
    return _CIPHER[0]


def i32(v):
    return struct.pack("<i", v)


def raw_deflate(data, level=9):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
    return c.compress(data) + c.flush()


# --- content ---------------------------------------------------------------------


def lcg_bytes(count, seed):
    out = bytearray()
    for _ in range(count):
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        out.append((seed >> 16) & 0xFF)
    return bytes(out)


CONTENT = {
    "hello.txt": b"Hello from the archive.\n",
    "lines.txt": b"".join(b"line %04d of the archive fixture\n" % i for i in range(300)),
    "noise.bin": lcg_bytes(2500, 7),
    "empty.dat": b"",
    # Sources for the writer tests.
    "replacement.txt": b"A longer replacement for the greeting, 59 bytes in all.\n\n\n",
    "added.txt": b"Added by the writer.\n",
    # Global archive contents.
    "shared.txt": b"Shared through a global archive.\n",
    "effects.txt": b"Effects live in another global archive.\n",
    "menu.txt": b"Menu archive.\n",
    "options.txt": b"Options archive.\n",
}
BASE = ["hello.txt", "lines.txt", "noise.bin", "empty.dat"]


# --- archives --------------------------------------------------------------------


class Archive:
    def __init__(self, version=8, cipher=False, mode=1, block_kib=64, held1=7, held2=99, build=1234,
                 no_debug=0, no_blocking=0, symbols=None, folders=()):
        self.version = version
        self.cipher = cipher
        self.mode = mode
        self.block_kib = block_kib
        self.held1 = held1
        self.held2 = held2
        self.build = build
        self.no_debug = no_debug
        self.no_blocking = no_blocking
        self.symbols = symbols
        self.folders = list(folders)
        self.stream = b""
        self.entries = []  # (name, offset, size) in table order

    def add(self, name, data):
        self.entries.append((name, len(self.stream), len(data)))
        self.stream += data

    def pad_to(self, offset):
        assert len(self.stream) <= offset
        self.stream += b"." * (offset - len(self.stream))

    def blocks(self):
        size = self.block_kib * 1024
        stored = []
        for off in range(0, len(self.stream), size):
            block = self.stream[off:off + size]
            packed = raw_deflate(block)
            s = block if len(packed) >= size else packed
            if self.cipher:
                s = cipher().encrypt(s)
            stored.append(s)
        return stored

    def table(self):
        t = i32(len(self.folders))
        for f in self.folders:
            t += i32(len(f)) + f.encode()
        t += i32(len(self.entries))
        for name, offset, size in self.entries:
            t += i32(len(name)) + name.encode() + i32(0) + i32(offset) + i32(size)
        return t

    def pieces(self, table=None):
        """The file as named pieces, in order; table replaces the plain table bytes."""
        v = self.version
        blocks = self.blocks() if self.mode == 2 else []
        table = self.table() if table is None else table
        if self.cipher:
            table = cipher().encrypt(table)
        p = [("version", i32(v)), ("cipher", i32(1 if self.cipher else 0))]
        if v >= 2:
            p.append(("held1", i32(self.held1)))
        if v >= 3:
            p += [("mode", i32(self.mode)), ("count", i32(len(blocks))),
                  ("sizes", b"".join(i32(len(b)) for b in blocks)), ("datasize", i32(len(self.stream)))]
        if v >= 4:
            p += [("build", i32(self.build)), ("held2", i32(self.held2))]
        if v >= 5:
            p += [("nodebug", i32(self.no_debug)), ("noblocking", i32(self.no_blocking))]
        if v >= 7:
            p.append(("kib", i32(self.block_kib)))
        if v >= 8:
            if self.symbols:
                p.append(("symflag", b"\x01"))
                p.append(("symcount", i32(len(self.symbols))))
                p.append(("symbols", b"".join(struct.pack("<QI", name_hash(n), c) for n, c in self.symbols)))
            else:
                p.append(("symflag", b"\x00"))
        if v >= 6 and self.mode == 2:
            packed = raw_deflate(table)
            p += [("tablesize", i32(len(table))), ("storedsize", i32(len(packed))), ("table", packed)]
        else:
            p += [("tablesize", i32(len(table))), ("table", table)]
        p.append(("data", b"".join(blocks) if self.mode == 2 else self.stream))
        return p

    def bytes(self, plain_table=None, **override):
        """The file, its plain table replaced by plain_table; keyword arguments replace
        pieces by name (the stored table is the piece "table")."""
        pieces = self.pieces(plain_table)
        names = [n for n, _ in pieces]
        for key in override:
            assert key in names, key
        return b"".join(override.get(n, b) for n, b in pieces)


def packed_base(files, **kw):
    a = Archive(**kw)
    for name in files:
        a.add(name, CONTENT[name])
    a.entries.sort()
    return a


def writer_expectations():
    """v8.wkarch rewritten.  Entries in name order; folders as written back: lower case,
    without the prefix the reader gives them; version 8, build number 0, held words
    kept; the data size is the end of the last entry.

    replaced: hello.txt (offset 0) takes replacement.txt's bytes, everything after it
    moves by the growth, and added.txt joins at the end as "added.txt" (it was asked
    for as "New\\Added.TXT").
    removed:  lines.txt goes; the entries after it move back by its size."""
    folders = ["sounds\\", "textures\\walls\\"]
    replaced = Archive(build=0, folders=folders)
    for name, data in [("hello.txt", CONTENT["replacement.txt"]), ("lines.txt", CONTENT["lines.txt"]),
                       ("noise.bin", CONTENT["noise.bin"]), ("empty.dat", b""), ("added.txt", CONTENT["added.txt"])]:
        replaced.add(name, data)
    replaced.entries.sort()
    removed = Archive(build=0, folders=folders)
    for name in ["hello.txt", "noise.bin", "empty.dat"]:
        removed.add(name, CONTENT[name])
    removed.entries.sort()
    return replaced, removed


def corrupt_fixtures():
    """Damaged archives, each with the words its console line must hold."""
    base = packed_base(BASE)
    good = base.bytes()

    def table(folder_count=None, file_count=None, entries=None):
        """base's table, with counts or entries (name, offset, size[, name length]) replaced."""
        entries = base.entries if entries is None else entries
        t = i32(len(base.folders) if folder_count is None else folder_count)
        for f in base.folders:
            t += i32(len(f)) + f.encode()
        t += i32(len(entries) if file_count is None else file_count)
        for e in entries:
            name, offset, size = e[:3]
            t += i32(e[3] if len(e) > 3 else len(name)) + name.encode() + i32(0) + i32(offset) + i32(size)
        return t

    def first(**kw):
        name, offset, size = base.entries[0]
        e = (kw.get("name", name), kw.get("offset", offset), kw.get("size", size))
        if "length" in kw:
            e += (kw["length"],)
        return [e] + base.entries[1:]

    end = len(base.stream)
    c = [
        ("no_header", b"\x08\x00", "no header"),
        ("short_header", good[:30], "header cut short"),
        ("block_count", base.bytes(count=i32(0x10000000)), "block count"),
        ("negative_data_size", base.bytes(datasize=i32(-1)), "data size"),
        ("negative_table_size", base.bytes(tablesize=i32(-5)), "table size"),
        ("table_past_end", base.bytes(tablesize=i32(1 << 30)), "table size"),
        ("zero_version", i32(0) + good[4:], "folder count"),
        ("negative_version", i32(-1) + good[4:], "table size"),
        ("folder_count", base.bytes(plain_table=table(folder_count=0x7FFFFFFF)), "folder count"),
        ("folder_name", base.bytes(plain_table=i32(1) + i32(5000) + b"abc"), "name of folder"),
        ("file_count", base.bytes(plain_table=table(file_count=1000000)), "file count"),
        ("name_length", base.bytes(plain_table=table(entries=first(length=100000))), "entry"),
        ("name_negative", base.bytes(plain_table=table(entries=first(length=-1))), "entry"),
        ("entry_cut", base.bytes(plain_table=table()[:-6]), "entry"),
        ("offset_negative", base.bytes(plain_table=table(entries=first(offset=-8))), "outside the data"),
        ("entry_past_end", base.bytes(plain_table=table(entries=first(offset=end - 4, size=10))), "outside the data"),
        ("entry_overflow", base.bytes(plain_table=table(entries=first(offset=0x7FFFFFF0, size=0x7FFFFFF0))),
         "outside the data"),
        ("symbol_count", packed_base(["hello.txt"], symbols=[("walk", 1)]).bytes(symcount=i32(0x10000000)),
         "symbol table entries"),
    ]

    packed = packed_base(["lines.txt", "noise.bin", "hello.txt"], mode=2, block_kib=1)
    full = packed.bytes()
    sizes = [len(b) for b in packed.blocks()]
    pieces = dict(packed.pieces())

    def with_sizes(first_size):
        return b"".join(i32(s) for s in [first_size] + sizes[1:])

    c += [
        ("kib_zero", packed.bytes(kib=i32(0)), "block size in KiB"),
        ("kib_huge", packed.bytes(kib=i32(4096)), "block size in KiB"),
        ("stored_zero", packed.bytes(sizes=with_sizes(0)), "stored size of block"),
        ("stored_huge", packed.bytes(sizes=with_sizes(3 << 20)), "stored size of block"),
        ("too_few_blocks", packed.bytes(datasize=i32(len(sizes) * 1024 + 1)), "blocks for the data size"),
        ("blocks_past_end", full[:-100], "blocks past the end"),
        ("packed_table_garbage", packed.bytes(table=b"\xff" * len(pieces["table"])),
         "compressed table"),
        ("packed_table_ratio", packed.bytes(tablesize=i32(len(pieces["table"]) * 2000)), "table size"),
        ("packed_table_longer", packed.bytes(tablesize=i32(len(packed.table()) + 8)), "compressed table"),
        ("packed_table_past_end", packed.bytes(storedsize=i32(1 << 20)), "table size"),
    ]
    return c


def fixtures():
    f = {}
    # One archive per version, all plain, holding the same files.
    for v in range(1, 9):
        a = packed_base(BASE, version=v, folders=["Sounds\\", "Textures\\Walls\\"] if v == 8 else [])
        f["v%d.wkarch" % v] = a.bytes()

    f["symbols.wkarch"] = packed_base(["hello.txt"], no_debug=1, no_blocking=1,
                                      symbols=[("walk", 5), ("run", 2), ("jump", 2)]).bytes()
    f["cipher.wkarch"] = packed_base(BASE, cipher=True).bytes()

    # Compressed: 1 KiB blocks, so lines.txt spans several deflated blocks and noise.bin
    # gives raw ones.
    stream_order = ["lines.txt", "noise.bin", "hello.txt", "empty.dat"]
    f["packed.wkarch"] = packed_base(stream_order, mode=2, block_kib=1).bytes()
    f["packed_cipher.wkarch"] = packed_base(stream_order, mode=2, block_kib=1, cipher=True).bytes()
    f["packed5.wkarch"] = packed_base(stream_order, version=5, mode=2).bytes()   # table stored plain
    f["packed6.wkarch"] = packed_base(stream_order, version=6, mode=2).bytes()   # table deflated

    # One name twice, at 100 and 5000; ahead.txt ends at 4000 and mid.txt at 2550, so
    # reading either leaves the archive file there.
    d = Archive()
    d.pad_to(100)
    d.add("twin.txt", b"twin early")
    d.pad_to(2540)
    d.add("mid.txt", b"mid-point!")
    d.pad_to(3990)
    d.add("ahead.txt", b"ahead-4000")
    d.pad_to(5000)
    d.add("twin.txt", b"twin late!")
    f["dups.wkarch"] = d.bytes()

    # Global archives and the archives that find them by suffix (case-sensitive).
    f["global/global_ui.wkarch"] = packed_base(["shared.txt"]).bytes()
    f["global/global_fx.wkarch"] = packed_base(["effects.txt"]).bytes()
    f["menu_ui.wkarch"] = packed_base(["menu.txt"]).bytes()
    f["options_UI.wkarch"] = packed_base(["options.txt"]).bytes()

    replaced, removed = writer_expectations()
    f["v8_replaced.wkarch"] = replaced.bytes()
    f["v8_removed.wkarch"] = removed.bytes()

    for name, data in CONTENT.items():
        f["content/" + name] = data
    cases = corrupt_fixtures()
    for name, data, _ in cases:
        f["corrupt/%s.wkarch" % name] = data
    f["corrupt/cases.txt"] = b"".join(b"%s|%s\n" % (n.encode(), w.encode()) for n, _, w in cases)
    return f


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "data", "archive")
    for name, data in sorted(fixtures().items()):
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as fh:
            fh.write(data)


if __name__ == "__main__":
    main()
