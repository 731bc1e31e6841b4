#!/usr/bin/env python3
"""Runs the standalone check on a small tree whose files do and do not compile on their own."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_standalone.py")
COMPILER = shutil.which("clang++")

# Three files read the same standard headers, so the check makes a precompiled header of them.
FILES = {
    "Lib/Names.h": "#pragma once\n#include <string>\n#include <vector>\nstd::vector<std::string> Names();\n",
    "Lib/Count.h": "#pragma once\n#include <cstddef>\nstd::size_t Count();\n",
    # Uses the vector the first file of its unit brings, never including it.
    "Lib/Leans.h": "#pragma once\ninline std::vector<int> Leaning() { return {}; }\n",
    "Lib/List.h": "ITEM(one)\nITEM(two)\n",  # a list for a macro: no guard, not checked alone
    "Lib/Names.cpp": '#include "Lib/Names.h"\nstd::vector<std::string> Names() { return {"a"}; }\n',
    "Lib/More.cpp": '#include <string>\n#include <vector>\nstd::vector<std::string> More() { return {}; }\n',
    "Lib/Again.cpp": '#include <vector>\n#include <string>\nstd::string Again() { return std::string(std::vector<char>{}.begin(), std::vector<char>{}.end()); }\n',
    # Uses string and vector before its own include of them: only a precompiled header would hide it.
    "Lib/Late.cpp": 'std::vector<std::string> Late();\n#include <string>\n#include <vector>\nstd::vector<std::string> Late() { return {}; }\n',
    "Lib/Uses.cpp": '#include "Lib/Names.h"\n#include "Lib/Leans.h"\nint Uses() { return int(Leaning().size() + Names().size()); }\n',
    "Lib/Fine.cpp": '#include "Lib/Count.h"\nstd::size_t Count() { return 1; }\n',
}
UNIT_ORDER = ["Lib/Names.cpp", "Lib/More.cpp", "Lib/Again.cpp", "Lib/Late.cpp", "Lib/Uses.cpp", "Lib/Fine.cpp"]


@unittest.skipIf(COMPILER is None, "no clang++")
class StandaloneCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.build = os.path.join(self.root, "build")
        for relative, text in FILES.items():
            path = os.path.join(self.root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        subprocess.run(["git", "init", "-q", self.root], check=True)
        subprocess.run(["git", "-C", self.root, "add", "Lib"], check=True)
        unit_folder = os.path.join(self.build, "CMakeFiles", "Lib.dir", "Unity")
        os.makedirs(unit_folder)
        unit = os.path.join(unit_folder, "unity_0_cxx.cxx")
        with open(unit, "w", encoding="utf-8") as out:
            for relative in UNIT_ORDER:
                out.write('/* generated */\n#include "%s"\n' % os.path.join(self.root, relative))
        command = "%s -O2 -g -std=c++20 -Wall -Werror -I%s -o x.o -c %s" % (COMPILER, self.root, unit)
        with open(os.path.join(self.build, "compile_commands.json"), "w", encoding="utf-8") as out:
            json.dump([{"directory": self.build, "file": unit, "command": command}], out)

    def tearDown(self):
        shutil.rmtree(self.root)

    def check(self):
        return subprocess.run([sys.executable, CHECKER, self.build, "--root", self.root, "--jobs", "2"],
                              capture_output=True, text=True)

    def test_files_that_lean_on_others_fail_and_the_rest_pass(self):
        result = self.check()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        failing = sorted(line.split(" ")[0] for line in result.stdout.splitlines() if "does not compile on its own" in line)
        self.assertEqual(failing, ["Lib/Late.cpp", "Lib/Leans.h"], result.stdout)
        self.assertIn("use of undeclared", result.stdout)
        self.assertIn("7 files compiled on their own, 2 failed", result.stdout)
        # The files that read the same standard headers were checked with one precompiled header.
        precompiled = os.path.join(self.build, "standalone-check", "precompiled")
        self.assertTrue(any(name.endswith(".pch") for name in os.listdir(precompiled)))

    def test_a_mended_tree_passes_and_a_change_is_checked_again(self):
        with open(os.path.join(self.root, "Lib/Leans.h"), "w", encoding="utf-8") as out:
            out.write("#pragma once\n#include <vector>\ninline std::vector<int> Leaning() { return {}; }\n")
        with open(os.path.join(self.root, "Lib/Late.cpp"), "w", encoding="utf-8") as out:
            out.write("#include <string>\n#include <vector>\nstd::vector<std::string> Late() { return {}; }\n")
        self.assertEqual(self.check().returncode, 0)
        # A header that breaks later is found again, though everything passed before.
        with open(os.path.join(self.root, "Lib/Count.h"), "w", encoding="utf-8") as out:
            out.write("#pragma once\nstd::size_t Count();\n")
        result = self.check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("Lib/Count.h does not compile on its own", result.stdout)
        self.assertIn("Lib/Fine.cpp does not compile on its own", result.stdout)

    def test_unreadable_compile_commands_are_named(self):
        os.remove(os.path.join(self.build, "compile_commands.json"))
        result = self.check()
        self.assertEqual(result.returncode, 2)
        self.assertIn("compile_commands.json", result.stderr)


if __name__ == "__main__":
    unittest.main()
