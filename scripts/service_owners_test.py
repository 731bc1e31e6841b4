#!/usr/bin/env python3
"""Runs the service-owner reader on small trees that keep or break the owner-line rule."""
import os
import subprocess
import sys
import tempfile
import unittest

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "service_owners.py")

TABLE = """\
# library | paths          | public | private | tests | flags
Low       | Runtime/Low    |        |         |       |
Top       | Runtime/Top    | Low    |         |       | player
Shell     | Runtime/Shell  | Top    |         |       |
Help      | Testing/Help   | Low    |         |       | test
"""

# A record with a typedef'd hook, a declaration over two lines, a nested struct whose owner line
# stands on the member, a nested struct whose members carry their own, an array filled per entry,
# and a struct of the header that is no record.
RECORD = """\
#pragma once
typedef void (*LowHook)(int value);

struct LowSceneHooks
{
    void (*addRoot)() = nullptr;
    void (*removeRoot)() = nullptr;
};

struct LowModuleHooks
{
    // Filled by Top.
    void (*fromTop)() = nullptr;
    // Waits for the audio module.
    void (*fromAudio)() = nullptr;
};

struct LowEntry
{
    void (*run)() = nullptr;
};

struct LowServices
{
    // The hook. Null: nothing.
    // Filled by Top.
    LowHook hook = nullptr;
    // Over two lines.
    // Filled by Shell.
    void (*twoLines)(int first,
                     int second) = nullptr;
    // Waits for the rendering module.
    const char* (*name)() = nullptr;
    // Empty in the player: the default is the answer here.
    void* seam = nullptr;
    // Filled by Top.
    LowSceneHooks scene;
    LowModuleHooks modules;
    // Filled per entry: each entry names its owner.
    LowEntry steps[4] = {};
    // Filled per entry by the entry's owner.
    LowEntry more[2] = {};
};

const LowServices& GetLowServices();
void InstallLowServices(const LowServices& services);
"""

MODULES = """\
# module | library
rendering | -
audio     | -   # not built
top stuff | Top
shell stuff | Shell
"""

README = """\
# Tree

| record | header | members | filled in the player by |
| --- | --- | --- | --- |
| `LowServices` | `Runtime/Low/LowServices.h` | the low hooks | `Top`: hook, scene.addRoot, scene.removeRoot, modules.fromTop; `Shell`: twoLines; empty in the player: seam; per entry: steps, more; waits for audio: modules.fromAudio; waits for rendering: name |

More text.
"""


def run_reader(record=RECORD, readme=README, arguments=(), modules=MODULES):
    with tempfile.TemporaryDirectory() as root:
        files = {"Layers.txt": TABLE, "docs/architecture.md": readme, "Runtime/Low/LowServices.h": record, "scripts/service_modules.txt": modules,
                 "Runtime/Top/Top.h": "#pragma once\n", "Runtime/Shell/Shell.h": "#pragma once\n"}
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        extra = []
        table = None
        if "--cpp" in arguments:
            table = os.path.join(root, "Owners.h")
            extra = ["--cpp", table, "--player-link", "Top"]
        flags = [a for a in arguments if a != "--cpp"]
        result = subprocess.run([sys.executable, READER, "--root", root, *flags, *extra], capture_output=True, text=True)
        written = None
        if table is not None and os.path.isfile(table):
            with open(table, encoding="utf-8") as generated:
                written = generated.read()
        return result.returncode, result.stdout, written


class ServiceOwners(unittest.TestCase):
    def test_a_tree_whose_members_name_their_owners_passes(self):
        code, output, _ = run_reader()
        self.assertEqual(0, code, output)
        self.assertIn("10 members: 5 filled by a library, 2 waiting for a module, 1 empty in the player", output)

    def test_the_table_of_the_start_up_test(self):
        code, output, table = run_reader(arguments=("--cpp",))
        self.assertEqual(0, code, output)
        cases = [
            '{"LowServices", "hook", ServiceOwnerKind::FilledBy, "Top", true, [] { return GetLowServices().hook != nullptr; }},',
            # Shell uses Top, not the other way round: the player's link does not reach it.
            '{"LowServices", "twoLines", ServiceOwnerKind::FilledBy, "Shell", false,',
            '{"LowServices", "name", ServiceOwnerKind::WaitsForModule, "rendering", false,',
            '{"LowServices", "seam", ServiceOwnerKind::EmptyInPlayer, "the default is the answer here", false,',
            '{"LowServices", "scene.removeRoot", ServiceOwnerKind::FilledBy, "Top", true, '
            '[] { return GetLowServices().scene.removeRoot != nullptr; }},',
            '{"LowServices", "modules.fromAudio", ServiceOwnerKind::WaitsForModule, "audio", false,',
            '{"LowServices", "steps", ServiceOwnerKind::FilledPerEntry, "each entry names its owner", false, nullptr},',
            '#include "Runtime/Low/LowServices.h"',
        ]
        for expected in cases:
            self.assertIn(expected, table)
        self.assertNotIn('"LowEntry"', table)
        # A wait for a module whose library the player links is marked linked: the start-up test refuses it.
        record = RECORD.replace("    // Waits for the rendering module.\n", "    // Waits for the top stuff module.\n", 1)
        code, output, table = run_reader(record=record, arguments=("--cpp",))
        self.assertEqual(0, code, output)
        self.assertIn('{"LowServices", "name", ServiceOwnerKind::WaitsForModule, "top stuff", true,', table)

    def test_waits_name_a_listed_module_that_the_player_does_not_link(self):
        cases = [
            # (the module waited for, the table of modules, what the report names, or None when it passes)
            ("top stuff", MODULES, "LowServices.name waits for the 'top stuff' module, but its library Top is linked into the player"),
            ("shell stuff", MODULES, None),  # Shell is built but not linked into the player
            ("nothing", MODULES, "waits for the 'nothing' module, which scripts/service_modules.txt does not list"),
            ("rendering", MODULES + "ghost | Nowhere\n", "the module 'ghost' names the library Nowhere, which Layers.txt does not list"),
            ("rendering", MODULES + "rendering | -\n", "the module 'rendering' is listed twice"),
            ("rendering", MODULES + "broken\n", "needs '<module name> | <library or ->'"),
        ]
        for module, modules, expected in cases:
            record = RECORD.replace("    // Waits for the rendering module.\n", f"    // Waits for the {module} module.\n", 1)
            readme = README.replace("waits for rendering: name", f"waits for {module}: name")
            code, output, _ = run_reader(record=record, readme=readme, modules=modules)
            if expected is None:
                self.assertEqual(0, code, output)
            else:
                self.assertEqual(1, code, output)
                self.assertIn(expected, output)

    def test_members_without_one_good_owner_line_are_refused(self):
        cases = [
            # (text of the record, its replacement, what the report names)
            ("    // Filled by Shell.\n", "", "LowServices.twoLines names no owner"),
            ("    // Waits for the rendering module.\n", "    // Waits for rendering.\n", "LowServices.name names no owner"),
            ("    // Filled by Top.\n    LowSceneHooks scene;", "    LowSceneHooks scene;", "LowServices.scene.addRoot names no owner"),
            ("    // Filled by Shell.\n", "    // Filled by Shell.\n    // Filled by Top.\n",
             "LowServices.twoLines has 2 owner lines"),
            ("    // Filled by Shell.\n", "    // Filled by Nobody.\n", "filled by Nobody, which Layers.txt does not list"),
            ("    // Filled by Shell.\n", "    // Filled by Help.\n", "filled by the test library Help"),
            ("    // Filled per entry: each entry names its owner.\n", "", "LowServices.steps names no owner"),
            ("    // Filled per entry: each entry names its owner.\n", "    // Filled by Top.\n", "LowServices.steps is an array"),
            ("    // Empty in the player: the default is the answer here.\n", "    // Filled per entry: each names it.\n",
             "LowServices.seam is filled per entry but is no array"),
            ("    // Empty in the player: the default is the answer here.\n    void* seam = nullptr;",
             "    // Filled by Top.\n    int seam = 0;", "LowServices.seam is neither a pointer nor a struct"),
        ]
        for old, new, expected in cases:
            record = RECORD.replace(old, new, 1)
            self.assertNotEqual(RECORD, record, old)
            code, output, _ = run_reader(record=record)
            self.assertEqual(1, code, output)
            self.assertIn(expected, output)

    def test_a_readme_table_that_is_not_the_generated_one_is_refused(self):
        readme = README.replace("`Shell`: twoLines; ", "")
        code, output, _ = run_reader(readme=readme)
        self.assertEqual(1, code, output)
        self.assertIn("docs/architecture.md: the service-record table is not the one the owner lines give", output)
        code, output, _ = run_reader(arguments=("--markdown",))
        self.assertEqual(0, code, output)
        self.assertIn(README.split("\n\n")[1], output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
