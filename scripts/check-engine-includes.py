#!/usr/bin/env python3
"""Checks the engine's include graph: no include from a lower folder to a higher one (the
platform's layers, from the arena and containers up to quote and printing, then derive < capi <
lexer < viewer), and no circle of includes between the engine's parts, a part being a header
together with its source (`platform/base/arena.h` and `platform/base/arena.cpp` are
`platform/base/arena`). A circle means two parts each need the other: what one of them holds
belongs in a third, lower one.

Usage: python3 scripts/check-engine-includes.py
"""

import pathlib
import re
import sys

ENGINE = pathlib.Path(__file__).resolve().parent.parent / "quorvex-derive/engine"
# Lowest first. The platform's layers each use only those below: texts are made of the arena's
# arrays, tokens of texts; the wire, the parser and quote each read or write tokens and none of
# them the others.
LAYERS = [
    "platform/base",
    "platform/text",
    "platform/tokens",
    "platform/wire",
    "platform/parse",
    "platform/quote",
    "derive",
    "capi",
    "lexer",
    "viewer",
]
INCLUDE = re.compile(r'^#include "((?:[a-z_]+/)*[a-z_]+)/([a-z_0-9]+)\.h"', re.MULTILINE)


def includes():
    edges = {}
    for layer in LAYERS:
        for path in sorted((ENGINE / layer).glob("*.[ch]*")):
            part = f"{layer}/{path.stem}"
            for folder, name in INCLUDE.findall(path.read_text()):
                if folder in LAYERS and f"{folder}/{name}" != part:
                    edges.setdefault(part, set()).add(f"{folder}/{name}")
    return edges


def folder_of(part):
    return part.rsplit("/", 1)[0]


def circle_through(start, edges):
    # Each part is entered once: a circle exists exactly when the start can reach itself, and
    # walking every path instead would grow with their number, not with the graph.
    stack = [(start, [start])]
    seen = {start}
    while stack:
        part, path = stack.pop()
        for included in sorted(edges.get(part, ())):
            if included == start:
                return path + [start]
            if included not in seen:
                seen.add(included)
                stack.append((included, path + [included]))
    return None


def outside_layers():
    """The platform's sources that are in no layer's folder, and so would go unchecked."""
    return [str(path.relative_to(ENGINE)) for path in sorted((ENGINE / "platform").rglob("*.[ch]*"))
            if str(path.parent.relative_to(ENGINE)) not in LAYERS]


def main():
    edges = includes()
    faults = [f"{path} is in no layer's folder" for path in outside_layers()]
    for part, included in sorted(edges.items()):
        for other in sorted(included):
            if LAYERS.index(folder_of(other)) > LAYERS.index(folder_of(part)):
                faults.append(f"{part} includes {other}, which is in a higher folder")
    circles = {}
    for part in sorted(edges):
        circle = circle_through(part, edges)
        if circle:
            circles.setdefault(frozenset(circle), circle)
    faults += [f"circle of includes: {' -> '.join(c)}" for c in circles.values()]
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{sum(len(v) for v in edges.values())} includes between {len(edges)} parts:",
          "no fault" if not faults else f"{len(faults)} fault{'s' if len(faults) > 1 else ''}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
