#!/usr/bin/env python3
"""The include layering of the project's own sources.

Reads every `#include "..."` of the C++ sources under the source tree and prints the figures: the arrows
between folders, the arrows that run up the order below, the include loops between components. A
component is a header and the source file of the same name beside it (Node.h + Node.cpp): a loop is a
chain of components that comes back to where it started (A.cpp includes B.h, B.cpp includes A.h).

    scripts/layering.py [--root DIR] [--check PREFIX ...] [--quiet]

--check fails (exit 1) when a file under one of the prefixes (a folder such as `engine`, or `.` for all)
includes upwards, has no floor in the order, or sits in a loop. Without it the figures are only printed.

The order, from the bottom up. A floor may hold several rooms side by side; a file may include files of
its own room and of any room on a lower floor, never of a room beside it or above it. A room is a folder
with everything under it, unless a deeper folder is a room of its own. Rooms with their own list (the
server) may include only the rooms on it.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

# Bottom to top; each entry is a floor, the rooms in it stand side by side.
FLOORS = [
    # The engine: objects and values, files, the scene graph, its actions, input events, the frame loop
    # and director, widgets and layouts; then the backends; then each platform's window, loop and input.
    ["engine/base"],
    ["engine/io"],
    ["engine/scene"],
    ["engine/action"],
    ["engine/event"],
    ["engine/app"],
    ["engine/ui"],
    ["engine/audio", "engine/net", "engine/physics", "engine/render", "engine/platform"],
    ["engine/platform/sdl"],
    # What the game and the server agree on.
    ["protocol"],
    # The game's subsystems, launch on top; the server stands beside the game.
    ["game/core"],
    ["game/util"],
    ["game/effects"],
    ["game/text"],
    ["game/online"],
    ["game/platform"],
    ["game/level"],
    ["game/match"],
    ["game/verify"],
    ["game/screens"],
    ["game/screens/widgets"],
    ["game/screens/sound"],
    ["game/screens/menu"],
    ["game/screens/level"],
    ["game/screens/popups"],
    ["game/screens/tutorial"],
    ["game/launch", "server"],
    # The server's own programs.
    ["server/cli", "server/loadtest"],
    # Programs and checks over everything.
    ["desktop", "tools"],
    ["bench", "fuzz", "tests"],
]

# Rooms that may include only these rooms (and their own). Inside server/ the rooms keep the floor order.
ALLOWED = {
    "server": ["protocol", "engine", "game/level", "game/verify"],
}
SERVER_FLOORS = [
    ["server/rules"],
    ["server/metrics"],
    ["server/storage"],
    ["server/pipeline"],
    ["server/transport"],
    ["server/web"],
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
SKIPPED_DIRS = {".git", "build", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def rank_table():
    """Room -> (floor index, sub-floor index)."""
    ranks = {}
    for i, floor in enumerate(FLOORS):
        for room in floor:
            ranks[room] = (i, 0)
    base = ranks["server"][0]
    for j, floor in enumerate(SERVER_FLOORS, start=1):
        for room in floor:
            ranks[room] = (base, j)
    return ranks


RANKS = rank_table()


def under(path, prefix):
    return prefix == "." or path == prefix or path.startswith(prefix + "/")


def room_of(path):
    """The deepest room holding `path` (a file or folder), or None."""
    best = None
    for room in RANKS:
        if under(path, room) and (best is None or len(room) > len(best)):
            best = room
    return best


def allowed_list(room):
    """The list of rooms `room` is limited to, from itself or the nearest room above it in the tree."""
    probe = room
    while probe:
        if probe in ALLOWED:
            return probe, ALLOWED[probe]
        probe = os.path.dirname(probe)
    return None, None


def may_include(source_room, target_room):
    if source_room == target_room:
        return True
    owner, allowed = allowed_list(source_room)
    if owner is not None and not under(target_room, owner):
        return any(under(target_room, room) for room in allowed)
    return RANKS[target_room] < RANKS[source_room]


def read_sources(root):
    """Relative path -> list of (line number, included relative path) for the project's own includes."""
    files = []
    for folder, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                files.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    known = set(files)
    includes = {}
    for path in files:
        found = []
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, start=1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                # Project includes are written from the source root; a few name a file beside the includer.
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
                if name in known:
                    found.append((number, name))
                elif beside in known:
                    found.append((number, beside))
        includes[path] = found
    return includes


def component_of(path):
    return os.path.splitext(path)[0]


def loops(includes):
    """The include loops between components: a list of sorted member lists (Tarjan's strongly connected
    components of more than one member, or one that includes itself)."""
    edges = defaultdict(set)
    for path, found in includes.items():
        a = component_of(path)
        edges[a]
        for _, target in found:
            b = component_of(target)
            if b != a or target == path:
                edges[a].add(b)
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]

    def visit(start):
        # Iterative, so deep chains do not hit Python's recursion limit.
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    members.append(top)
                    if top == node:
                        break
                if len(members) > 1 or node in edges[node]:
                    result.append(sorted(members))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return sorted(result)


def analyse(root):
    includes = read_sources(root)
    arrows = defaultdict(list)  # (source room, target room) -> [(file, line, target file)]
    unplaced = []
    for path, found in sorted(includes.items()):
        source_room = room_of(os.path.dirname(path))
        if source_room is None:
            unplaced.append(path)
            continue
        for number, target in found:
            target_room = room_of(os.path.dirname(target))
            if target_room is None or target_room == source_room:
                continue
            arrows[(source_room, target_room)].append((path, number, target))
    upward = {pair: where for pair, where in arrows.items() if not may_include(*pair)}
    return includes, arrows, upward, loops(includes), unplaced


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--check", nargs="+", default=[], metavar="PREFIX")
    parser.add_argument("--quiet", action="store_true", help="figures and faults only, no arrow list")
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    includes, arrows, upward, found_loops, unplaced = analyse(root)
    lines = sum(len(found) for found in includes.values())
    up_lines = sum(len(where) for where in upward.values())
    in_loops = sum(len(members) for members in found_loops)

    if not args.quiet:
        print("arrows between rooms (includes):")
        for (a, b), where in sorted(arrows.items()):
            mark = "  UP" if (a, b) in upward else ""
            print(f"  {a} -> {b} ({len(where)}){mark}")
    if upward:
        print("upward includes:")
        for (a, b), where in sorted(upward.items()):
            for path, number, target in where:
                print(f"  {path}:{number}: {target}  ({a} -> {b})")
    if found_loops:
        print("include loops (components: a header and its source file):")
        for members in found_loops:
            print("  " + " <-> ".join(members))
    if unplaced:
        print("files with no floor in the order:")
        for path in unplaced:
            print("  " + path)

    print(f"files {len(includes)}, project includes {lines}")
    print(f"arrows between rooms {len(arrows)}, upward {len(upward)} ({up_lines} includes)")
    print(f"include loops {len(found_loops)} ({in_loops} components), files with no floor {len(unplaced)}")

    def checked(path):
        return any(under(path, prefix) for prefix in args.check)

    faults = [where for where in upward.values() for (path, _, _) in where if checked(path)]
    faults += [m for members in found_loops for m in members if checked(m)]
    faults += [path for path in unplaced if checked(path)]
    if args.check:
        if faults:
            print(f"layering check over {' '.join(args.check)}: {len(faults)} faults")
            return 1
        print(f"layering check over {' '.join(args.check)}: holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
