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
    # Three files read the standard headers of Names.h and <map>: that set is precompiled on top of
    # the smaller one. The files after them read only the smaller set and use a map: the larger
    # precompiled header would hide the missing include, and each must still fail.
    "Lib/Table.h": '#pragma once\n#include <map>\n#include "Lib/Names.h"\nstd::map<int, std::string> Table();\n',
    "Lib/Table.cpp": '#include "Lib/Table.h"\nstd::map<int, std::string> Table() { return {}; }\n',
    "Lib/Index.cpp": '#include <map>\n#include "Lib/Names.h"\nstd::map<std::string, int> Index() { return {}; }\n',
    "Lib/MapLeans.h": '#pragma once\n#include "Lib/Names.h"\ninline std::map<int, int> Leaning2() { return {}; }\n',
    "Lib/MapLeans.cpp": '#include "Lib/Names.h"\nstd::map<int, std::string> Missing() { return {}; }\n',
    # Files that read Names.h and Count.h, and one that calls Count() reading only Names.h, as its
    # unit's neighbours bring Count.h.
    "Lib/Both.cpp": '#include "Lib/Names.h"\n#include "Lib/Count.h"\nint Both() { return int(Count() + Names().size()); }\n',
    "Lib/Both2.cpp": '#include "Lib/Count.h"\n#include "Lib/Names.h"\nint Both2() { return int(Count() + Names().size()); }\n',
    "Lib/Both3.cpp": '#include "Lib/Names.h"\n#include "Lib/Count.h"\nint Both3() { return int(Count()); }\n',
    "Lib/CountLeans.cpp": '#include "Lib/Names.h"\nint CountLeans() { return int(Count() + Names().size()); }\n',
    # Compiles on its own only in the standard library's debug mode, which it turns on before its
    # includes: a precompiled header without it fails the file, and the plain compile passes it.
    "Lib/Debug.cpp": '#define _GLIBCXX_DEBUG 1\n#include <string>\n#include <vector>\nint Debug() { return int(std::__debug::vector<int>{}.size()); }\n',
}
UNIT_ORDER = ["Lib/Names.cpp", "Lib/More.cpp", "Lib/Again.cpp", "Lib/Late.cpp", "Lib/Uses.cpp", "Lib/Fine.cpp",
              "Lib/Table.cpp", "Lib/Index.cpp", "Lib/MapLeans.cpp", "Lib/Both.cpp", "Lib/Both2.cpp", "Lib/Both3.cpp",
              "Lib/CountLeans.cpp", "Lib/Debug.cpp"]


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
        self.assertEqual(failing, ["Lib/CountLeans.cpp", "Lib/Late.cpp", "Lib/Leans.h", "Lib/MapLeans.cpp", "Lib/MapLeans.h"],
                         result.stdout)
        self.assertIn("use of undeclared", result.stdout)
        self.assertIn("14 files compiled on their own, 5 failed", result.stdout)
        # The files that read the same standard headers were checked with precompiled headers, some
        # made on top of others, one of them with the map that MapLeans.cpp and MapLeans.h lack.
        precompiled = os.path.join(self.build, "standalone-check", "precompiled")
        texts = [open(os.path.join(precompiled, name), encoding="utf-8").read()
                 for name in os.listdir(precompiled) if name.endswith(".hxx")]
        self.assertTrue(any(text.startswith("// on top of ") for text in texts), texts)
        self.assertTrue(any("#include <map>\n" in text for text in texts), texts)

    def test_a_mended_tree_passes_and_a_change_is_checked_again(self):
        with open(os.path.join(self.root, "Lib/Leans.h"), "w", encoding="utf-8") as out:
            out.write("#pragma once\n#include <vector>\ninline std::vector<int> Leaning() { return {}; }\n")
        with open(os.path.join(self.root, "Lib/Late.cpp"), "w", encoding="utf-8") as out:
            out.write("#include <string>\n#include <vector>\nstd::vector<std::string> Late() { return {}; }\n")
        with open(os.path.join(self.root, "Lib/CountLeans.cpp"), "w", encoding="utf-8") as out:
            out.write('#include "Lib/Count.h"\n' + FILES["Lib/CountLeans.cpp"])
        for name in ("Lib/MapLeans.h", "Lib/MapLeans.cpp"):
            with open(os.path.join(self.root, name), encoding="utf-8") as file:
                text = file.read()
            with open(os.path.join(self.root, name), "w", encoding="utf-8") as out:
                out.write(text.replace('#include "Lib/Names.h"', '#include <map>\n#include "Lib/Names.h"'))
        self.assertEqual(self.check().returncode, 0)
        # A header that breaks later is found again, though everything passed before.
        with open(os.path.join(self.root, "Lib/Count.h"), "w", encoding="utf-8") as out:
            out.write("#pragma once\nstd::size_t Count();\n")
        result = self.check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("Lib/Count.h does not compile on its own", result.stdout)
        self.assertIn("Lib/Fine.cpp does not compile on its own", result.stdout)

    def test_the_one_run_scan_finds_what_the_preprocessor_finds(self):
        sys.path.insert(0, os.path.dirname(CHECKER))
        import check_standalone
        flags_of = check_standalone.read_commands(self.build)
        names = ["Lib/Table.cpp", "Lib/Late.cpp", "Lib/Table.h", "Lib/Leans.h"]
        # A file that cannot be read ends its scan with no files and is left to its plain check.
        with open(os.path.join(self.root, "Lib/Broken.cpp"), "w", encoding="utf-8") as out:
            out.write('#include "Lib/NoSuchHeader.h"\n')
        names.append("Lib/Broken.cpp")

        def items():
            made = []
            for name in names:
                path = os.path.join(self.root, name)
                directory, flags = flags_of[os.path.join(self.root, "Lib/Names.cpp")]
                text = None if name.endswith(".cpp") else '#include "%s"\n' % path
                made.append(check_standalone.Item(path, directory, flags, text, True))
            return made

        scratch = tempfile.mkdtemp(dir=self.root)
        together = check_standalone.scan_all(items(), scratch, 2)
        alone = [check_standalone.scan(item, scratch) for item in items()]
        for one, other in zip(together, alone):
            # The compiler's own headers may be named by another link to the same folder.
            self.assertEqual(sorted(map(os.path.realpath, one.inputs)), sorted(map(os.path.realpath, other.inputs)), one.name)
            self.assertEqual(one.headers, other.headers, one.name)
        by_name = {item.name: item for item in together}
        self.assertLessEqual({"<map>", "<string>", "<vector>"}, by_name[os.path.join(self.root, "Lib/Table.h")].headers)
        self.assertEqual(by_name[os.path.join(self.root, "Lib/Leans.h")].headers, set())
        self.assertEqual(by_name[os.path.join(self.root, "Lib/Broken.cpp")].inputs, [])

    def test_each_file_takes_a_set_it_reads_whole_on_chains_clang_can_make(self):
        sys.path.insert(0, os.path.dirname(CHECKER))
        import check_standalone
        import random
        chance = random.Random(7)
        names = ["<h%d>" % n for n in range(40)] + ["<gtest/gtest.h>"]
        items = []
        for n in range(400):
            item = check_standalone.Item("f%d.cpp" % n, "/", ["clang++", "-DNDEBUG"] + (["-DTEST=1"] if n % 3 == 0 else []), None, n % 50 != 0)
            # Most files read the most read headers and a few of the others.
            item.headers = frozenset(names[:chance.randrange(0, 30)] + chance.sample(names, chance.randrange(0, 6)))
            items.append(item)
        chosen_for, parent_of = check_standalone.choose_header_sets(items)
        self.assertGreater(len(chosen_for), 300)
        for item in items:
            if item.name in chosen_for:
                macros, headers = chosen_for[item.name]
                self.assertTrue(item.may_precompile)
                self.assertEqual(macros, item.macros)
                self.assertLessEqual(headers, item.headers, item.name)
                self.assertIn((macros, headers), parent_of)
        for key, parent in parent_of.items():
            chain = 0
            while parent is not None:
                self.assertEqual(parent[0], key[0])
                self.assertLess(parent[1], key[1])
                key, parent = parent, parent_of[parent]
                chain += 1
            self.assertLessEqual(chain, check_standalone.MAX_CHAIN)

    def test_unreadable_compile_commands_are_named(self):
        os.remove(os.path.join(self.build, "compile_commands.json"))
        result = self.check()
        self.assertEqual(result.returncode, 2)
        self.assertIn("compile_commands.json", result.stderr)


if __name__ == "__main__":
    unittest.main()
