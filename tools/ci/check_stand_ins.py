#!/usr/bin/env python3
"""Fails when a stand-in misses a function of the header it stands in for.

Some builds replace a source with a stand-in of their own: the fuzz build links
fuzz/NoWindowSystem.cpp in place of the window-system glue behind
Platforms/Linux/RenderDeviceGL.h. Only that build compiles the stand-in, so a
function added to the header and to the real source alone shows there as an
undefined symbol at link time, and nowhere else. This check reads each header
of STAND_INS for the functions it declares (typedefs, structs and forward
declarations are not functions) and fails for each one that the stand-in does
not define outside any namespace. With --compiler it also compiles each
stand-in on its own, every function it defines needing the header's
declaration, so that a definition whose parameters or result differ from the
header's (an overload of its own, the header's function left undefined)
fails too.

Usage: check_stand_ins.py [--compiler CXX] [source root]
       (default root: the folder above tools/ci/)
"""
import argparse
import os
import re
import subprocess
import sys

# (header, stand-in, include folder), relative to the source root.
STAND_INS = [
    ("GameEngine/Platforms/Linux/RenderDeviceGL.h", "fuzz/NoWindowSystem.cpp", "GameEngine"),
]

SKIPPED = re.compile(r"^(typedef|using|struct|class|union|enum|namespace|template|static_assert|friend)\b")
DECLARED = re.compile(r"\b(\w+)\s*\(")
DEFINED = re.compile(r"\b(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?\{")


def outermost(text):
    """The text without comments, preprocessor lines, and what braces enclose
    (each body left as "{}"): what lies outside every namespace, class and
    function body."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)
    kept, depth = [], 0
    for c in text:
        if c == "{":
            depth += 1
            if depth == 1:
                kept.append(c)
        elif c == "}":
            depth -= 1
            if depth == 0:
                kept.append(c)
        elif depth == 0:
            kept.append(c)
    return "".join(kept)


def declared_functions(header_text):
    """The names of the functions a header declares outside any namespace or class."""
    names = []
    for statement in re.split(r"[;}]", outermost(header_text)):
        statement = " ".join(statement.split())
        if not statement or SKIPPED.match(statement):
            continue
        found = DECLARED.search(statement)
        if found:
            names.append(found.group(1))
    return names


def defined_functions(source_text):
    """The names of the functions a source defines outside any namespace or class."""
    return set(DEFINED.findall(outermost(source_text)))


def compile_problems(compiler, root, stand_in, include):
    """The compiler's complaints about the stand-in compiled on its own, each of
    its functions needing a declaration first (the header's)."""
    version = subprocess.run([compiler, "--version"], capture_output=True, text=True).stdout
    warning = "-Werror=missing-prototypes" if "clang" in version else "-Werror=missing-declarations"
    done = subprocess.run([compiler, "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", warning,
                           "-I", os.path.join(root, include), os.path.join(root, stand_in)],
                          capture_output=True, text=True)
    return done.stdout + done.stderr if done.returncode != 0 else ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compiler", help="compiles each stand-in on its own too")
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    args = parser.parse_args()
    failed = False
    for header, stand_in, include in STAND_INS:
        with open(os.path.join(args.root, header)) as f:
            declared = declared_functions(f.read())
        with open(os.path.join(args.root, stand_in)) as f:
            defined = defined_functions(f.read())
        for name in declared:
            if name not in defined:
                print(f"{stand_in}: lacks {name}, which {header} declares")
                failed = True
        if args.compiler:
            problems = compile_problems(args.compiler, args.root, stand_in, include)
            if problems:
                print(f"{stand_in}: does not compile on its own against {header}:\n{problems}")
                failed = True
    if not failed:
        print(f"check_stand_ins: {len(STAND_INS)} stand-in(s) define every function of their headers")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
