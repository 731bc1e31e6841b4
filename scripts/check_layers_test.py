#!/usr/bin/env python3
"""Runs the layer check on small trees that keep or break the rules."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

TABLE = """\
# library | paths          | public | private | tests | flags
Low       | Runtime/Low    |        |         |       |
Mid       | Runtime/Mid    | Low    |         |       |
Top       | Runtime/Top    | Mid    | Low     | Help  |
Help      | Testing/Help   | Low    |         |       | test
"""

FILES = {
    "Runtime/Low/Low.h": "#pragma once\n",
    "Runtime/Low/Low.cpp": '#include "Runtime/Low/Low.h"\n#include <vector>\n',
    "Runtime/Mid/Mid.h": '#pragma once\n#include "Runtime/Low/Low.h"\n',
    "Runtime/Mid/Mid.cpp": '#include "Mid.h"\n',
    "Runtime/Top/Top.h": '#pragma once\n#include "Runtime/Mid/Mid.h"\n',
    "Runtime/Top/Top.cpp": '#include "Runtime/Top/Top.h"\n#include "Runtime/Low/Low.h"\n',
    "Runtime/Top/Tests/TopTests.cpp": '#include "Runtime/Top/Top.h"\n#include "Testing/Help/Help.h"\n',
    "Testing/Help/Help.h": '#pragma once\n#include "Runtime/Low/Low.h"\n',
    "Benchmarks/Anything.cpp": '#include "Runtime/Top/Top.h"\n',
}


def run_check(files, table=TABLE):
    with tempfile.TemporaryDirectory() as root:
        for relative, text in files.items():
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        with open(os.path.join(root, "Layers.txt"), "w", encoding="utf-8") as out:
            out.write(table)
        result = subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)
        return result.returncode, result.stdout


class LayerCheck(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        code, output = run_check(FILES)
        self.assertEqual(0, code, output)
        self.assertIn("4 libraries in order, every include declared", output)

    def test_includes_the_table_does_not_declare_fail(self):
        cases = [
            # (file, text, what the report names)
            ("Runtime/Low/Up.cpp", '#include "Runtime/Mid/Mid.h"\n',
             "Runtime/Low/Up.cpp:1: includes Runtime/Mid/Mid.h of Mid, which Low does not declare for its source files"),
            ("Runtime/Mid/Skip.cpp", '\n#include "Runtime/Top/Top.h"\n',
             "Runtime/Mid/Skip.cpp:2: includes Runtime/Top/Top.h of Top, which Mid does not declare"),
            # A private use is not open to the library's headers.
            ("Runtime/Top/Leak.h", '#include "Runtime/Low/Low.h"\n',
             "Runtime/Top/Leak.h:1: includes Runtime/Low/Low.h of Low, which Top does not declare for its header files"),
            # Engine code never reaches test support.
            ("Runtime/Top/UsesHelp.cpp", '#include "Testing/Help/Help.h"\n',
             "includes Testing/Help/Help.h of Help, which Top does not declare for its source files"),
            # A test may not reach above its library either.
            ("Runtime/Mid/Tests/MidTests.cpp", '#include "Runtime/Top/Top.h"\n',
             "Runtime/Mid/Tests/MidTests.cpp:1: includes Runtime/Top/Top.h of Top, which Mid does not declare for its test files"),
            # Only files under a Tests/ folder are tests, whatever their name.
            ("Runtime/Top/TopTests.cpp", '#include "Testing/Help/Help.h"\n',
             "Runtime/Top/TopTests.cpp:1: includes Testing/Help/Help.h of Help, which Top does not declare for its source files"),
            ("Runtime/Stray/Stray.cpp", "int stray;\n", "Runtime/Stray/Stray.cpp: belongs to no library of the layer table"),
        ]
        for relative, text, expected in cases:
            with self.subTest(relative):
                code, output = run_check({**FILES, relative: text})
                self.assertEqual(1, code, output)
                self.assertIn(expected, output)

    def test_tables_with_a_cycle_or_an_upward_use_fail(self):
        cases = [
            (TABLE.replace("Low       | Runtime/Low    |        |", "Low       | Runtime/Low    | Top    |"),
             "cycle: Low -> Top -> Mid -> Low"),
            (TABLE.replace("Mid       | Runtime/Mid    | Low    |", "Mid       | Runtime/Mid    | Low Mid |"), "Mid uses itself"),
            (TABLE + "Extra | Runtime/Extra | Missing | | |\n", "Extra uses Missing, which the table does not list"),
            (TABLE + "Low | Runtime/Other | | | |\n", "library Low is listed twice"),
            (TABLE.replace("Top       | Runtime/Top    | Mid    | Low     | Help  |",
                           "Top       | Runtime/Top    | Mid    | Low Help | Help  |"), "Top uses the test support library Help"),
        ]
        for table, expected in cases:
            with self.subTest(expected):
                code, output = run_check(FILES, table)
                self.assertEqual(1, code, output)
                self.assertIn(expected, output)

    def test_an_upward_use_without_a_cycle_fails(self):
        table = TABLE.replace("Low       | Runtime/Low    |        |         |       |",
                              "Low       | Runtime/Low    |        | Help    |       |")
        code, output = run_check(FILES, table)
        self.assertEqual(1, code, output)
        self.assertIn("Low uses Help, which stands in a higher layer", output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
