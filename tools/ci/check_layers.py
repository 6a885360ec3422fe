#!/usr/bin/env python3
"""Fails when an include climbs the layer table of tools/layers.txt or crosses it
sideways.

Every quoted include of an engine, shell, test or benchmark source is resolved
to the folder that holds the header.  The header must lie in a lower layer, or
in the including file's own folder (launcher/qt counts inside launcher/), or
both must lie in the foundation (layer 0, whose folders need each other);
otherwise tools/layers.txt must allow that one edge.  Tests and benchmarks
follow their folder's layer; tests/support/ and bench/support/ are foundation
level.

Usage: check_layers.py [source root]     (default: the folder above tools/ci/)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_table(path):
    layers, allowed = {}, {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            if not words or words[0].startswith('#'):
                continue
            if words[0] == 'layer' and len(words) >= 3:
                for folder in words[2:]:
                    layers[folder] = int(words[1])
            elif words[0] == 'allow' and len(words) >= 4:
                allowed[(words[1], words[2])] = ' '.join(words[3:])
            else:
                sys.exit(f'{path}:{number}: cannot read "{line.strip()}"')
    return layers, allowed


def folder_of(path, layers):
    """The layer folder a path (relative to GameEngine/ or tests/) lies in."""
    best = None
    for folder in layers:
        if path == folder or path.startswith(folder + '/'):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def family(folder):
    """A listed folder inside another listed folder (launcher/qt) counts as the outer one."""
    return folder.split('/')[0] if folder.startswith('launcher/') else folder


def may_include(source, target, layers):
    if layers[target] < layers[source]:
        return True
    if layers[target] > layers[source]:
        return False
    return family(source) == family(target) or layers[source] == 0


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), '..', '..'))
    layers, allowed = read_table(os.path.join(root, 'tools', 'layers.txt'))
    layers.setdefault('support', 0)
    used = set()
    faults = []
    checked = 0
    for top in ('GameEngine', 'Linux_Game', 'tests', 'bench'):
        base = os.path.join(root, top)
        for folder, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(('.h', '.hpp', '.cpp', '.c', '.mm')):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                inner = os.path.relpath(path, base)
                source = 'Linux_Game' if top == 'Linux_Game' else folder_of(inner, layers)
                if source is None:
                    faults.append(f'{rel}: its folder is in no layer of tools/layers.txt')
                    continue
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                checked += 1
                for header in INCLUDE.findall(text):
                    target = folder_of(header, layers)
                    if target is None or target == 'support' and top not in ('tests', 'bench'):
                        if target == 'support':
                            faults.append(f'{rel}: engine code includes test support "{header}"')
                        continue
                    if may_include(source, target, layers):
                        continue
                    if (rel, header) in allowed:
                        used.add((rel, header))
                        continue
                    where = ('beside it in layer' if layers[target] == layers[source]
                             else 'above it, layer')
                    faults.append(f'{rel}: includes "{header}" ({target}/, {where} '
                                  f'{layers[target]}) from {source}/ (layer {layers[source]})')
    for edge in sorted(set(allowed) - used):
        faults.append(f'tools/layers.txt: allowed edge {edge[0]} -> {edge[1]} is not used')
    for fault in faults:
        print(fault)
    print(f'check_layers: {checked} files, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
