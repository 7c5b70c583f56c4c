#!/usr/bin/env python3
"""The layering checker (scripts/layering.py) on small trees made for each case: it must catch include
loops and includes that run up or sideways in the order, and pass a tree that keeps to it."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "layering.py")
sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.dirname(SCRIPT))
import layering  # noqa: E402


def make_tree(root, files):
    """`files`: path -> list of quoted includes."""
    for path, includes in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write("#pragma once\n" if path.endswith(".h") else "// a source\n")
            for name in includes:
                f.write(f'#include "{name}"\n')
            f.write("#include <vector>\n")


def run(files, *check):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, files)
        _, _, upward, loops, unplaced = layering.analyse(root)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root, "--check", *(check or ["."])],
                              capture_output=True, text=True)
    upward_files = sorted(f"{path}:{line}" for where in upward.values() for path, line, _ in where)
    return upward_files, loops, unplaced, done


class LayeringCheck(unittest.TestCase):
    def test_a_tree_that_keeps_the_order_holds(self):
        upward, loops, unplaced, done = run({
            "engine/base/Ref.h": [],
            "engine/base/Ref.cpp": ["engine/base/Ref.h"],
            "engine/scene/Node.h": ["engine/base/Ref.h"],
            "engine/scene/Node.cpp": ["engine/scene/Node.h", "Node.h"],  # a name beside the file resolves
            "engine/physics/Body.cpp": ["box2d/box2d.h"],  # not ours: ignored
            "protocol/Run.h": ["engine/base/Ref.h"],
            "game/level/World.h": ["protocol/Run.h", "engine/scene/Node.h"],
            "game/launch/Start.cpp": ["game/level/World.h", "game/core/Facade.h"],
            "game/core/Facade.h": [],
            "server/rules/Check.cpp": ["game/level/World.h", "protocol/Run.h", "engine/base/Ref.h"],
            "server/transport/Http.cpp": ["server/rules/Check.cpp"],
            "tests/level/WorldTest.cpp": ["game/level/World.h", "server/rules/Check.cpp", "tools/Tool.h"],
            "tools/Tool.h": [],
        })
        self.assertEqual(upward, [])
        self.assertEqual(loops, [])
        self.assertEqual(unplaced, [])
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertIn("upward 0 (0 includes)", done.stdout)
        self.assertIn("include loops 0 (0 components)", done.stdout)

    def test_includes_against_the_order_are_each_reported(self):
        cases = [
            # (what, includer, included)
            ("up a floor", "engine/base/Ref.cpp", "engine/scene/Node.h"),
            ("from the engine into the game", "engine/ui/Text.cpp", "game/text/Texts.h"),
            ("beside, on one floor", "engine/audio/Sound.cpp", "engine/net/Socket.h"),
            ("from a subsystem into launch", "game/online/Proxy.cpp", "game/launch/Start.h"),
            ("from the server into the game's menus", "server/pipeline/Handle.cpp", "game/online/Profile.h"),
            ("between the server's rooms, upwards", "server/rules/Earn.cpp", "server/storage/Store.h"),
            ("from the game into the server", "game/level/World.cpp", "server/rules/Check.h"),
            ("from protocol into the game", "protocol/Run.cpp", "game/core/Facade.h"),
            ("from a program into the tests", "tools/Tool.cpp", "tests/Fixture.h"),
        ]
        for what, includer, included in cases:
            with self.subTest(what):
                upward, loops, _, done = run({includer: [included], included: []})
                self.assertEqual(upward, [f"{includer}:2"])
                self.assertEqual(loops, [])
                self.assertEqual(done.returncode, 1)
                self.assertIn(f"{includer}:2: {included}", done.stdout)

    def test_loops_through_any_chain_of_components_are_found(self):
        cases = [
            # Each source includes the next header: A.cpp -> B.h, B.cpp -> A.h.
            ("two components", ["game/level/A", "game/level/B"]),
            ("three, across folders", ["game/core/A", "game/online/B", "game/level/C"]),
        ]
        for what, stems in cases:
            with self.subTest(what):
                files = {}
                for i, stem in enumerate(stems):
                    files[stem + ".h"] = []
                    files[stem + ".cpp"] = [stem + ".h", stems[(i + 1) % len(stems)] + ".h"]
                _, loops, _, done = run(files)
                self.assertEqual(loops, [sorted(stems)])
                self.assertEqual(done.returncode, 1)
                self.assertIn(" <-> ".join(sorted(stems)), done.stdout)

    def test_a_header_and_its_source_are_one_component(self):
        # The source including its own header is no loop; a header including itself is.
        _, loops, _, _ = run({"engine/base/A.h": [], "engine/base/A.cpp": ["engine/base/A.h"]})
        self.assertEqual(loops, [])
        _, loops, _, _ = run({"engine/base/A.h": ["engine/base/A.h"]})
        self.assertEqual(loops, [["engine/base/A"]])

    def test_a_folder_with_no_floor_is_a_fault(self):
        _, _, unplaced, done = run({"game/newroom/Thing.cpp": ["engine/base/Ref.h"], "engine/base/Ref.h": []})
        self.assertEqual(unplaced, ["game/newroom/Thing.cpp"])
        self.assertEqual(done.returncode, 1)

    def test_the_check_covers_only_the_folders_asked_for(self):
        files = {"game/level/World.cpp": ["game/screens/menu/Menu.h"], "game/screens/menu/Menu.h": [],
                 "engine/base/Ref.h": []}
        self.assertEqual(run(files, "engine")[3].returncode, 0)
        self.assertEqual(run(files, "engine", "game")[3].returncode, 1)
        self.assertEqual(run(files, "game/level")[3].returncode, 1)
        self.assertEqual(run(files, "game/screens")[3].returncode, 0)


if __name__ == "__main__":
    unittest.main()
