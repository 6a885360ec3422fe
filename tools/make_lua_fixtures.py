#!/usr/bin/env python3
"""Enciphered script fixtures (".lenc") for tests/scripting/ScriptLoaderTest.cpp.

Each script is enciphered over its whole 8-byte blocks with the engine's cipher as modelled
by tools/make_blowfish_golden.py (itself checked against a reference Blowfish); a trailing
partial block stays as written.

  thirteen.lenc   "return 12345\\n": 13 bytes, the first 8 enciphered, the last 5 as written
  line3.lenc      fails on its line 3 (arithmetic on nil)
  module.lenc     a module for require: returns a table whose value is 42
  system.lenc     a system script: sets the global systemRan
  empty.lenc      no bytes at all (an empty chunk)
  truncated.lenc  the first 21 bytes of a longer script (ends inside a string)
  random.lenc     64 bytes from a seeded generator (deciphers to garbage, not a binary chunk)

Usage: make_lua_fixtures.py [output folder]   (default tests/data/lenc)
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_blowfish_golden as bf  # noqa: E402

SCRIPTS = {
    "thirteen.lenc": b"return 12345\n",
    "line3.lenc": b"local a = 1\nlocal b = 2\nlocal c = a + nil\n",
    "module.lenc": b"return { value = 42 }\n",
    "system.lenc": b"systemRan = (systemRan or 0) + 1\n",
    "empty.lenc": b"",
    "truncated.lenc": b"local text = \"this string never ends\"\nreturn text\n"[:21],
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "lenc")
    os.makedirs(out, exist_ok=True)
    cipher = bf.Cipher(bf.ENGINE_KEY, engine_entry=True)
    assert len(SCRIPTS["thirteen.lenc"]) == 13
    files = {name: cipher.encrypt(text) for name, text in SCRIPTS.items()}
    noise = bytes(random.Random(13).getrandbits(8) for _ in range(64))
    assert cipher.decrypt(noise)[0] != 0x1B  # not the signature of a precompiled chunk
    files["random.lenc"] = noise
    for name, data in sorted(files.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
