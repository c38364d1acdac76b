#!/usr/bin/env python3
"""Checks the program's include graph: no include points up a layer, no two units in a circle.

Usage: check_layers.py <source tree>    checks the tree, prints each fault, exits 1 on any
       check_layers.py --self-test      checks that a planted upward include and circle are found
"""
import os
import re
import sys
import tempfile

# The folders from the bottom up. A file may include headers of its own folder and of folders
# below it. Zorvupdate's folder stands alone: it includes none of the others.
LAYERS = ["store", "shell", "report", "subjects", "records", "tablet", "settings", "testing", "scoring",
          "history", "accounts", "backup", "export", "info", "update", "app"]
ALONE = {"updater"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/([A-Za-z0-9_/]+)\.h"', re.M)
SOURCE = re.compile(r"\.(h|cpp)(\.in)?$")


def units_of(tree):
    """Each unit (folder/Name, its header and source together) and the units it includes."""
    units = {}
    for folder in LAYERS + sorted(ALONE):
        root = os.path.join(tree, folder)
        for directory, _, names in os.walk(root):
            for name in names:
                if not SOURCE.search(name):
                    continue
                path = os.path.join(directory, name)
                unit = os.path.relpath(SOURCE.sub("", path), tree).replace(os.sep, "/")
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                includes = units.setdefault(unit, set())
                includes.update(f"{a}/{b}" for a, b in INCLUDE.findall(text))
    return units


def layer_faults(units):
    faults = []
    for unit, includes in sorted(units.items()):
        own = unit.split("/")[0]
        for included in sorted(includes):
            other = included.split("/")[0]
            if other == own:
                continue
            if own in ALONE or other in ALONE:
                faults.append(f"{unit} includes {included}: {own if own in ALONE else other}/ stands alone")
            elif other not in LAYERS:
                faults.append(f"{unit} includes {included}: {other}/ is no folder of the program")
            elif LAYERS.index(other) > LAYERS.index(own):
                faults.append(f"{unit} includes {included}: {other}/ lies above {own}/")
    return faults


def circles(units):
    """The strongly connected sets of two or more units (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(units.get(v, ())):
            if w == v or w not in units:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(units):
        if v not in index:
            visit(v)
    return found


def check(tree):
    units = units_of(tree)
    faults = layer_faults(units)
    faults += ["units include each other in a circle: " + " -> ".join(c) for c in circles(units)]
    return units, faults


def self_test():
    files = {
        "store/Database.h": "",
        "shell/Shell.h": '#include "store/Database.h"\n',
        "store/Cache.cpp": '#include "shell/Shell.h"\n',               # up a layer
        "subjects/A.cpp": '#include "subjects/B.h"\n', "subjects/A.h": "",
        "subjects/B.cpp": '#include "subjects/A.h"\n', "subjects/B.h": "",  # a circle
        "updater/Main.cpp": '#include "shell/Shell.h"\n',               # Zorvupdate alone
    }
    with tempfile.TemporaryDirectory() as tree:
        for path, text in files.items():
            os.makedirs(os.path.join(tree, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(tree, path), "w", encoding="utf-8") as f:
                f.write(text)
        _, faults = check(tree)
    expected = ["store/Cache includes shell/Shell: shell/ lies above store/",
                "updater/Main includes shell/Shell: updater/ stands alone",
                "units include each other in a circle: subjects/A -> subjects/B"]
    if sorted(faults) != sorted(expected):
        print("the checker found:\n  " + "\n  ".join(faults))
        return 1
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    units, faults = check(sys.argv[1])
    if not units:
        print("no source files found under", sys.argv[1])
        return 1
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
