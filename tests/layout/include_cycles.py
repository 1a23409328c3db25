#!/usr/bin/env python3
"""Fails when the product's sources include each other in a circle.

A .cpp and its .h count as one unit, so a circle through an implementation file counts too.
Usage: include_cycles.py SOURCE_ROOT
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit_of(path: pathlib.Path, root: pathlib.Path) -> str:
    return str(path.relative_to(root).with_suffix(""))


def graph(root: pathlib.Path) -> dict:
    edges = {}
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        unit = unit_of(path, root)
        targets = edges.setdefault(unit, set())
        for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            for candidate in (path.parent / name, root / name):
                if candidate.is_file():
                    target = unit_of(candidate.resolve(), root.resolve())
                    if target != unit:
                        targets.add(target)
                    break
    return edges


def find_cycle(edges: dict):
    state = {}  # absent: unvisited, 1: on the current path, 2: done
    path = []

    def visit(unit):
        state[unit] = 1
        path.append(unit)
        for target in sorted(edges.get(unit, ())):
            if state.get(target) == 1:
                return path[path.index(target):] + [target]
            if target not in state:
                found = visit(target)
                if found:
                    return found
        path.pop()
        state[unit] = 2
        return None

    for unit in sorted(edges):
        if unit not in state:
            found = visit(unit)
            if found:
                return found
    return None


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src").resolve()
    edges = graph(root)
    if not edges:
        print(f"no sources under {root}", file=sys.stderr)
        return 2
    cycle = find_cycle(edges)
    if cycle:
        print("include circle: " + " -> ".join(cycle), file=sys.stderr)
        return 1
    print(f"{len(edges)} units, {sum(len(t) for t in edges.values())} include edges, no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
