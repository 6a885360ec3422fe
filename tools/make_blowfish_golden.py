#!/usr/bin/env python3
"""Golden values for the engine's Blowfish.

  make_blowfish_golden.py           C++ constants for tests/resources/BlowfishTest.cpp
  make_blowfish_golden.py --tables  the published initial P-array and S-boxes, as the
                                    definitions that end GameEngine/resources/archive/Blowfish.cpp

The published tables are computed here from the hexadecimal digits of pi. The
block routine written below is checked against a reference Blowfish (pycryptodome
or python3-cryptography, whichever is installed) on the published tables; the
engine's departures (its S-box entry, P-array order and default key) are then
applied to that same routine to derive the engine's vectors.

The reference libraries read each half of a block big-endian; the engine reads
both halves little-endian, so engine buffers are packed with '<II' here.
"""

import struct
import sys
import warnings

# The engine's departures; they mirror the constants in GameEngine/resources/archive/Blowfish.cpp.
ENGINE_SBOX_INDEX = 195
ENGINE_SBOX_VALUE = 0xEF6DF6E7
ENGINE_ORDER = [4, 9, 1, 14, 7, 0, 12, 17, 3, 10, 6, 15, 2, 11, 16, 5, 13, 8]
ENGINE_KEY = bytes([
    0xDF, 0x55, 0x55, 0x1D, 0x47, 0xB4, 0xFE, 0x52, 0x80, 0xDA, 0xF1, 0xCF, 0x5F, 0x4F,
    0xA3, 0x1D, 0x58, 0xB2, 0x09, 0xD6, 0xD7, 0x3F, 0x1F, 0x77, 0x88, 0xC6, 0x5C, 0xB4,
    0xF6, 0x09, 0xA1, 0x97, 0xA1, 0x88, 0xDB, 0x21, 0x3C, 0x7F, 0x5D, 0xB4, 0x88, 0xCC,
    0x37, 0x57, 0xB9, 0xE2, 0x2C, 0x3C, 0x55, 0xAA, 0xA8, 0x42, 0x21, 0xAA, 0x0A,
])
assert len(ENGINE_KEY) == 55 and 0 not in ENGINE_KEY
assert sorted(ENGINE_ORDER) == list(range(18))

M32 = 0xFFFFFFFF


def pi_fraction_words(count):
    """The first `count` 32-bit words of pi's fractional part (Machin's formula)."""
    bits = 32 * count + 64  # guard bits

    def arctan_inv(x):
        one = 1 << bits
        total = term = one // x
        k, x2, sign = 1, x * x, -1
        while term:
            term //= x2
            total += sign * (term // (2 * k + 1))
            sign, k = -sign, k + 1
        return total

    pi = 16 * arctan_inv(5) - 4 * arctan_inv(239)
    frac = (pi >> 64) & ((1 << (32 * count)) - 1)  # drop guard bits and the integer 3
    return [(frac >> (32 * (count - 1 - i))) & M32 for i in range(count)]


WORDS = pi_fraction_words(18 + 4 * 256)
PUBLISHED_P = WORDS[:18]
PUBLISHED_S = [WORDS[18 + 256 * b: 18 + 256 * (b + 1)] for b in range(4)]
assert PUBLISHED_P[0] == 0x243F6A88 and PUBLISHED_S[0][0] == 0xD1310BA6


class Cipher:
    def __init__(self, key, engine_entry):
        self.p = list(PUBLISHED_P)
        self.s = [list(box) for box in PUBLISHED_S]
        if engine_entry:
            self.s[0][ENGINE_SBOX_INDEX] = ENGINE_SBOX_VALUE
        n = len(key)
        if n == 0:
            return
        for i in range(18):
            k = 0
            for j in range(4):
                k = (k << 8) | key[(4 * i + j) % n]
            self.p[i] ^= k
        l = r = 0
        slots = [(self.p, i) for i in range(18)]
        slots += [(self.s[b], i) for b in range(4) for i in range(256)]
        for i in range(0, len(slots), 2):
            l, r = self.bf_en(l, r)
            slots[i][0][slots[i][1]] = l
            slots[i + 1][0][slots[i + 1][1]] = r

    def f(self, x):
        s = self.s
        return ((((s[0][x >> 24] + s[1][(x >> 16) & 255]) & M32) ^ s[2][(x >> 8) & 255])
                + s[3][x & 255]) & M32

    def rounds(self, l, r, order):
        for i in range(16):
            l ^= self.p[order[i]]
            r ^= self.f(l)
            l, r = r, l
        l, r = r, l
        r ^= self.p[order[16]]
        l ^= self.p[order[17]]
        return l, r

    def bf_en(self, l, r):
        return self.rounds(l, r, list(range(18)))

    def encrypt(self, data):
        out = b""
        for off in range(0, len(data) - len(data) % 8, 8):
            l, r = struct.unpack_from("<II", data, off)
            out += struct.pack("<II", *self.rounds(l, r, ENGINE_ORDER))
        return out + data[len(out):]

    def decrypt(self, data):
        out = b""
        for off in range(0, len(data) - len(data) % 8, 8):
            l, r = struct.unpack_from("<II", data, off)
            out += struct.pack("<II", *self.rounds(l, r, ENGINE_ORDER[::-1]))
        return out + data[len(out):]


def reference_encrypt_block(key, block):
    try:
        from Cryptodome.Cipher import Blowfish as BF
    except ImportError:
        try:
            from Crypto.Cipher import Blowfish as BF
        except ImportError:
            BF = None
    if BF is not None:
        return BF.new(key, BF.MODE_ECB).encrypt(block)
    warnings.simplefilter("ignore")
    from cryptography.hazmat.primitives.ciphers import Cipher as C, algorithms, modes
    enc = C(algorithms.Blowfish(key), modes.ECB()).encryptor()
    return enc.update(block) + enc.finalize()


def c_bytes(data):
    return ", ".join("0x%02X" % b for b in data)


def c_string(data):
    return '"' + "".join("\\x%02X" % b for b in data) + '"'


# Keys of 4 to 56 bytes (the reference libraries' range), none with a zero byte.
PUBLISHED_CASES = [
    (b"\x01\x01\x01\x01\x01\x01\x01\x01", 0x00000000, 0x00000000),
    (b"abcdefghijklmnopqrstuvwxyz", 0x01234567, 0x89ABCDEF),
    (b"\xFE\x80\x81\xFF\x7F\xC3", 0xDEADBEEF, 0x0BADF00D),  # high key bytes are unsigned
    (ENGINE_KEY, 0xFFFFFFFF, 0x00000001),
]
ENTRY_KEY = b"engine entry"
ORDER_KEY = b"order check"
PLAIN16 = bytes(range(16))
PLAIN24 = bytes(range(0x30, 0x30 + 24))


def golden():
    out = ["// Generated by tools/make_blowfish_golden.py; do not edit by hand."]
    out.append("// Published tables, BF_En: key, L, R, enciphered L, R (reference library).")
    out.append("static const PublishedCase kPublishedCases[] = {")
    for key, l, r in PUBLISHED_CASES:
        ref = struct.unpack(">II", reference_encrypt_block(key, struct.pack(">II", l, r)))
        mine = Cipher(key, engine_entry=False).bf_en(l, r)
        assert mine == ref, "block routine disagrees with the reference library"
        out.append("    {%s, %d, 0x%08X, 0x%08X, 0x%08X, 0x%08X}," % (c_string(key), len(key), l, r, *ref))
    out.append("};")

    l, r = 0x01234567, 0x89ABCDEF
    el, er = Cipher(ENTRY_KEY, engine_entry=True).bf_en(l, r)
    out.append("// Published tables with the engine's S-box entry, key \"%s\", BF_En." % ENTRY_KEY.decode())
    out.append("static const uint32_t kEntryIn[2] = {0x%08X, 0x%08X};" % (l, r))
    out.append("static const uint32_t kEntryOut[2] = {0x%08X, 0x%08X};" % (el, er))

    enc = Cipher(ORDER_KEY, engine_entry=False).encrypt(PLAIN16)
    out.append("// Published tables, key \"%s\", Encrypt (engine order) of bytes 0x00..0x0F." % ORDER_KEY.decode())
    out.append("static const unsigned char kOrderOut[16] = {%s};" % c_bytes(enc))

    engine = Cipher(ENGINE_KEY, engine_entry=True)
    enc = engine.encrypt(PLAIN24)
    assert engine.decrypt(enc) == PLAIN24
    out.append("// Reset (engine tables, default key), Encrypt of bytes 0x30..0x47.")
    out.append("static const unsigned char kEngineOut[24] = {%s};" % c_bytes(enc))
    return "\n".join(out)


def tables():
    out = ["const Blowfish::Word Blowfish::kPublishedP[18] = {"]
    for i in range(0, 18, 6):
        out.append("    " + ", ".join("0x%08X" % w for w in PUBLISHED_P[i:i + 6]) + ",")
    out.append("};")
    out.append("const Blowfish::Word Blowfish::kPublishedS[4][256] = {")
    for box in PUBLISHED_S:
        out.append("    {")
        for i in range(0, 256, 6):
            out.append("        " + ", ".join("0x%08X" % w for w in box[i:i + 6]) + ",")
        out.append("    },")
    out.append("};")
    return "\n".join(out)


if __name__ == "__main__":
    print(tables() if "--tables" in sys.argv[1:] else golden())
