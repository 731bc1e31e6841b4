#!/usr/bin/env python3
"""Compiles every C++ source file and header of the tree on its own, syntax only.

The builds compile the files of a library in units of several files with the most used standard
headers precompiled, so a file that uses a name only a neighbour's include or the precompiled
header brings still builds there, and fails for anyone who builds it alone. This check takes each
file's flags from a configured build's compile commands (the flags of the unit that holds it), and
runs the compiler with -fsyntax-only on the file by itself. A header is checked as the only include
of an otherwise empty file, with the flags of a file of its own folder (or the nearest folder above
with one). Headers without an include guard are lists meant to be included inside a macro
definition, several times over, and are not checked on their own.

Nine tenths of what a file of this tree reads are the standard library's and the test framework's
headers, which would make the check cost as much as a build without units. So a file is checked
with a precompiled header made only of standard and test-framework headers that the file itself
includes (directly or through its own headers), found by a scan of its includes first: the file then
sees exactly the declarations it sees on its own. That holds where the file's own code follows its
includes; a file with an include after its first line of code is checked without a precompiled
header, and so is a file whose check fails with one (its verdict and errors are always those of the
plain compile). Every header is also checked on its own, so a header that leans on the order its
includer gives it fails there.

The precompiled headers form shallow trees: the sets of the most read headers (in steps of six) are
made on their own, and each set that several files read whole is made on top of the largest smaller
set it holds, so it costs only the headers it adds; each file takes the largest set it reads whole.
The templates a set's headers instantiate are instantiated once, in it. The scan runs
clang-scan-deps where it is installed (one process for the whole tree, a tenth of the
preprocessor's time), the preprocessor otherwise.

    scripts/check_standalone.py BUILD_DIR [--jobs N] [--only PATH ...] [--root TREE]

Exits 0 when every file compiles, 1 with each failing file and its first errors otherwise, 2 when
the build's compile commands cannot be read. A file that passed is not checked again until it or
anything it includes changes (BUILD_DIR/standalone-check/, from the compiler's dependency lists).
"""
import argparse
import collections
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx")
HEADER_SUFFIXES = (".h", ".hpp")
# Flags of the unit's output and of its precompiled header, not of a file on its own.
DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROP_ALONE = {"-c", "-MD", "-MMD", "-Winvalid-pch"}
# Optimisation and debug information change no verdict of a syntax check; without them every file
# can share one family of precompiled headers.
DROP_PREFIXES = ("-O", "-g")
# The standard library's public headers and the test framework's, as the preprocessor names them.
STD_HEADER = re.compile(r"/usr/include/c\+\+/[0-9]+/([a-z_]+)$")
FRAMEWORK_HEADERS = {"gtest/gtest.h": "<gtest/gtest.h>", "gmock/gmock.h": "<gmock/gmock.h>"}
# How many files a set of headers read whole must serve to be precompiled, and the steps of the sets
# of the most read headers that the shared sets are precompiled on.
MIN_SHARED = 2
BASE_STEP = 6
# How many precompiled headers one is made on top of at most: Clang 14 fails to make a sixth.
MAX_CHAIN = 3


def fail(message):
    print("check_standalone: " + message, file=sys.stderr)
    sys.exit(2)


def tracked_files(root):
    result = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True)
    if result.returncode != 0:
        fail("cannot list the tree's files: " + result.stderr.decode(errors="replace").strip())
    return [f for f in result.stdout.decode().split("\0") if f]


def unit_sources(unit_path):
    """The files a unity unit includes, as absolute paths."""
    sources = []
    try:
        with open(unit_path, encoding="utf-8") as unit:
            for line in unit:
                match = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if match:
                    sources.append(os.path.normpath(match.group(1)))
    except OSError as error:
        fail("cannot read the unit %s: %s" % (unit_path, error))
    return sources


def own_flags(command):
    """The unit's compiler and flags without its output, its precompiled header and its
    optimisation and debug settings."""
    words = shlex.split(command)
    flags = []
    i = 0
    while i < len(words):
        word = words[i]
        if word in DROP_WITH_VALUE:
            i += 2
            continue
        if word in DROP_ALONE or (word.startswith(DROP_PREFIXES) and i > 0):
            i += 1
            continue
        if word == "-Xclang" and i + 1 < len(words) and words[i + 1] in ("-include-pch", "-include"):
            i += 4  # -Xclang -include-pch -Xclang FILE
            continue
        if word == "-include" and i + 1 < len(words) and "cmake_pch" in words[i + 1]:
            i += 2
            continue
        flags.append(word)
        i += 1
    return flags


def read_commands(build):
    path = os.path.join(build, "compile_commands.json")
    try:
        with open(path, encoding="utf-8") as file:
            entries = json.load(file)
    except (OSError, ValueError) as error:
        fail("cannot read %s: %s" % (path, error))
    flags_of = {}
    for entry in entries:
        try:
            unit = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
            flags = own_flags(entry["command"])
            directory = entry["directory"]
        except (KeyError, TypeError, ValueError) as error:
            fail("%s: an entry without directory, file or command (%s)" % (path, error))
        # The unit's own file is the last word left: the input.
        if flags and os.path.normpath(os.path.join(directory, flags[-1])) == unit:
            flags = flags[:-1]
        sources = unit_sources(unit) if "/Unity/unity_" in unit else [unit]
        for source in sources:
            # A file that several targets compile is checked with the first target's flags.
            flags_of.setdefault(source, (directory, flags))
    return flags_of


def folder_flags(flags_of, root):
    """For each folder of the tree that holds a compiled file: the flags of one of its files."""
    by_folder = {}
    for source in sorted(flags_of):
        folder = os.path.dirname(source)
        if folder.startswith(root):
            by_folder.setdefault(folder, flags_of[source])
    return by_folder


def flags_for_header(header, by_folder, root):
    folder = os.path.dirname(header)
    while folder.startswith(root):
        if folder in by_folder:
            return by_folder[folder]
        # A folder's tests compile its headers with the library's own flags and more.
        tests = os.path.join(folder, "Tests")
        if tests in by_folder:
            return by_folder[tests]
        if folder == root:
            break
        folder = os.path.dirname(folder)
    return None


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read()
    except OSError:
        return ""


def is_macro_list(text):
    """A header without an include guard: a list included inside a macro definition."""
    return "#pragma once" not in text and not re.search(r"^\s*#\s*ifndef\s", text, re.M)


def includes_follow_code(text):
    """Whether an include stands after the first line of code (outside the preprocessor)."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    seen_code = False
    continued = False
    for line in text.splitlines():
        stripped = line.split("//", 1)[0].strip()
        if continued:
            continued = stripped.endswith("\\")
            continue
        if not stripped:
            continue
        if stripped.startswith("#"):
            continued = stripped.endswith("\\")
            if seen_code and re.match(r"#\s*include\b", stripped):
                return True
            continue
        seen_code = True
    return False


def digest(paths):
    hasher = hashlib.sha256()
    for path in paths:
        hasher.update(path.encode())
        try:
            with open(path, "rb") as file:
                hasher.update(hashlib.sha256(file.read()).digest())
        except OSError:
            hasher.update(b"missing")
    return hasher.hexdigest()


def parse_depfile(text):
    text = text.replace("\\\n", " ")
    body = text.partition(":")[2].replace("\\ ", "\0")
    return [os.path.normpath(word.replace("\0", " ")) for word in body.split()]


class Stamps:
    """What passed before: for each file, its command and the digest of every file it read."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)

    def _path(self, key):
        return os.path.join(self.folder, hashlib.sha256(key.encode()).hexdigest()[:32] + ".json")

    def passed_before(self, key, signature):
        try:
            with open(self._path(key), encoding="utf-8") as file:
                stamp = json.load(file)
            return stamp["signature"] == signature and stamp["digest"] == digest(stamp["inputs"])
        except (OSError, ValueError, KeyError, TypeError):
            return False

    def record(self, key, signature, inputs):
        stamp = {"signature": signature, "inputs": inputs, "digest": digest(inputs)}
        with open(self._path(key), "w", encoding="utf-8") as file:
            json.dump(stamp, file)


class Item:
    def __init__(self, name, directory, flags, source_text, may_precompile):
        self.name = name
        self.directory = directory
        self.flags = flags
        self.source_text = source_text  # the one-line file that includes a header; None for a source
        self.may_precompile = may_precompile
        self.headers = frozenset()  # the standard and framework headers it reads
        self.macros = system_macros(flags)  # the macros a precompiled header for it must carry
        self.inputs = []
        self.signature = json.dumps([directory, flags, source_text])

    def command(self, extra):
        tail = [self.name] if self.source_text is None else ["-x", "c++", "-"]
        return self.flags + extra + tail

    def run(self, extra):
        return subprocess.run(self.command(extra), cwd=self.directory,
                              input=(self.source_text or "").encode(), capture_output=True)


def std_headers(inputs):
    """The standard and framework headers, by their include names, among the files a file reads."""
    headers = set()
    for path in inputs:
        match = STD_HEADER.search(path)
        if match:
            headers.add("<%s>" % match.group(1))
        for suffix, name in FRAMEWORK_HEADERS.items():
            if path.endswith("/" + suffix):
                headers.add(name)
    return frozenset(headers)


def scan(item, scratch):
    """The files the item reads, from the preprocessor alone."""
    depfile = os.path.join(scratch, hashlib.sha256(item.name.encode()).hexdigest()[:16] + ".d")
    result = item.run(["-E", "-o", os.devnull, "-MD", "-MF", depfile, "-MT", "check"])
    if result.returncode != 0:
        return item  # its plain check reports why
    item.inputs = [path for path in parse_depfile(read_text(depfile)) if path != "-"]
    item.headers = std_headers(item.inputs)
    return item


def find_scanner(compiler):
    """clang-scan-deps of the compiler's version, when the compiler is clang and it is installed."""
    name = os.path.basename(compiler)
    if "clang" not in name:
        return None
    version = re.search(r"-([0-9]+)$", os.path.realpath(shutil.which(compiler) or compiler))
    folder = os.path.dirname(os.path.realpath(shutil.which(compiler) or compiler))
    for candidate in [os.path.join(folder, "clang-scan-deps")] + (
            ["clang-scan-deps-" + version.group(1)] if version else []) + ["clang-scan-deps"]:
        found = shutil.which(candidate)
        if found:
            return found
    return None


def split_rules(text):
    """The rules of a make-style dependency list, one list of files for each."""
    rules = []
    current = []
    for line in text.splitlines(keepends=True):
        if current and line and not line[0].isspace():
            rules.append("".join(current))
            current = []
        current.append(line)
    if current:
        rules.append("".join(current))
    return [parse_depfile(rule) for rule in rules if rule.strip()]


def scan_all(items, scratch, jobs):
    """Scans every item with one run of clang-scan-deps, each by the preprocessor where none is
    installed or the run fails."""
    scanner = find_scanner(items[0].flags[0]) if items else None
    if scanner is not None:
        entries = []
        by_input = {}
        for item in items:
            source = item.name
            if item.source_text is not None:
                source = os.path.join(scratch, hashlib.sha256(item.name.encode()).hexdigest()[:16] + ".cpp")
                with open(source, "w", encoding="utf-8") as file:
                    file.write(item.source_text)
            entries.append({"directory": item.directory, "file": source,
                            "arguments": item.flags + ["-fsyntax-only", source]})
            by_input[os.path.normpath(os.path.join(item.directory, source))] = item
        database = os.path.join(scratch, "compile_commands.json")
        with open(database, "w", encoding="utf-8") as file:
            json.dump(entries, file)
        result = subprocess.run([scanner, "-compilation-database=" + database, "-j", str(jobs), "-format=make"],
                                capture_output=True, text=True)
        scanned = set()
        for files in split_rules(result.stdout):
            item = by_input.get(files[0]) if files else None
            if item is not None:
                item.inputs = [path for path in files if not path.startswith(scratch)]
                item.headers = std_headers(item.inputs)
                scanned.add(item.name)
        rest = [item for item in items if item.name not in scanned]
    else:
        rest = items
    # An item the scanner could not read is scanned by the preprocessor (or left to its plain check).
    if rest:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
            list(pool.map(lambda item: scan(item, scratch), rest))
    return items


def choose_header_sets(items):
    """For each set of macros the files are compiled with, the header sets to precompile: each file's
    set is the largest one it reads whole, and each set is precompiled on top of its parent (None
    for a set precompiled on its own). Returns the set of each file and the parent of each set, a
    set being (macros, headers)."""
    chosen_for = {}
    parent_of = {}
    groups = collections.defaultdict(list)
    for item in items:
        if item.may_precompile and item.headers:
            groups[item.macros].append(item)
    for macros, group in groups.items():
        chosen, parents = choose_in_group(group)
        for name, headers in chosen.items():
            chosen_for[name] = (macros, headers)
        for headers, parent in parents.items():
            parent_of[(macros, headers)] = None if parent is None else (macros, parent)
    return chosen_for, parent_of


def choose_in_group(items):
    """Header sets read whole by several files, and the sets of the most read headers in steps
    (with and without the test framework) that they are precompiled on. Returns the set of each
    file and the parent of each set that is precompiled."""
    counts = collections.Counter(item.headers for item in items)
    popularity = collections.Counter(h for item in items for h in item.headers)
    ordered = sorted(popularity, key=lambda h: (-popularity[h], h))
    candidates = {headers for headers, count in counts.items() if count >= MIN_SHARED}
    bases = set()
    for size in range(BASE_STEP, len(ordered) + BASE_STEP, BASE_STEP):
        base = frozenset(ordered[:size])
        bases.add(base)
        for framework in FRAMEWORK_HEADERS.values():
            bases.add(base | {framework})
    candidates |= bases
    ranked = sorted(candidates, key=lambda c: (-len(c), sorted(c)))
    # The bases are made on their own; every other set on the largest smaller one it holds that is
    # not yet at the end of a chain.
    parent_of = {}
    depth = {}
    for candidate in reversed(ranked):
        parent = None
        for other in ranked if candidate not in bases else []:
            if other < candidate and depth[other] < MAX_CHAIN:
                parent = other
                break
        parent_of[candidate] = parent
        depth[candidate] = 0 if parent is None else depth[parent] + 1
    chosen_for = {}
    for item in items:
        for candidate in ranked:
            if candidate <= item.headers:
                chosen_for[item.name] = candidate
                break
    # The sets the files take, and the sets they are made on.
    parents = {}
    todo = set(chosen_for.values())
    while todo:
        headers = todo.pop()
        parents[headers] = parent_of[headers]
        if parent_of[headers] is not None and parent_of[headers] not in parents:
            todo.add(parent_of[headers])
    return chosen_for, parents


def system_macros(flags):
    """The file's own macros that the standard and framework headers may read: all but the tree's
    own (VELTO_...), which those headers never read."""
    macros = []
    words = iter(flags)
    for word in words:
        if word == "-D":
            word = "-D" + next(words, "")
        if word.startswith("-D") and not word.startswith("-DVELTO_"):
            macros.append(word)
    return tuple(sorted(set(macros)))


def precompile_flags(flags):
    """A file's flags without its own include folders and macros: what the standard library's and
    the test framework's headers are precompiled with (a file may add macros of its own)."""
    kept = []
    words = iter(flags)
    for word in words:
        if word in ("-I", "-D", "-isystem", "-include", "-iquote"):
            next(words, None)
            continue
        if word.startswith(("-I", "-D", "-isystem", "-iquote")):
            continue
        kept.append(word)
    return kept


def precompiled_name(key):
    macros, headers = key
    return hashlib.sha256(" ".join(list(macros) + sorted(headers)).encode()).hexdigest()[:16]


def build_precompiled(key, parent, compiler, folder):
    """One precompiled header of the given standard and framework headers, with the given macros, on
    top of the parent's precompiled header (the flags that use it), or on its own."""
    macros, headers = key
    text_path = os.path.join(folder, precompiled_name(key) + ".hxx")
    pch_path = text_path + ".pch"
    added = headers - parent[0] if parent is not None else headers
    # The framework's headers first, then the standard ones in a fixed order.
    ordered = sorted(added, key=lambda h: (h not in FRAMEWORK_HEADERS.values(), h))
    with open(text_path, "w", encoding="utf-8") as file:
        if parent is not None:
            file.write("// on top of %s\n" % os.path.basename(parent[1]))
        file.write("".join("#include %s\n" % header for header in ordered))
    # The templates the headers instantiate are instantiated once, in the precompiled header, rather
    # than at the end of every file that uses it: a third of a file's check.
    command = compiler + list(macros) + ["-fpch-instantiate-templates", "-x", "c++-header", text_path, "-o", pch_path]
    on_top = ["-Xclang", "-include-pch", "-Xclang", parent[1]] if parent is not None else []
    if subprocess.run(command + on_top, capture_output=True).returncode == 0:
        # With the precompiled header at the root of its chain, made on its own.
        return (headers, pch_path, parent[2] if parent is not None else pch_path)
    if parent is None:
        return None
    # Made on its own where it cannot be made on top of another.
    return build_precompiled(key, None, compiler, folder)


def use_flags(built):
    """The precompiled headers to check a file with, in turn: its own, and the root of its chain.
    Clang 14 drops a macro of a precompiled header from one made on top of it where the headers
    added name a macro parameter the same (the standard library's __N once <math.h> is added); a
    file that then fails is checked again with the root alone, before the plain compile."""
    if built is None:
        return []
    return [["-Xclang", "-include-pch", "-Xclang", pch] for pch in dict.fromkeys(built[1:])]


def check(item, precompiled):
    for flags in precompiled:
        if item.run(flags + ["-fsyntax-only"]).returncode == 0:
            return item, True, ""
    result = item.run(["-fsyntax-only"])
    if result.returncode == 0:
        return item, True, ""
    lines = result.stderr.decode(errors="replace").splitlines()
    errors = [line for line in lines if "error:" in line][:5] or lines[:5]
    return item, False, "\n".join(errors)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", nargs="*", default=None, help="check only these files (paths in the tree)")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the tree (default: the one this script belongs to)")
    args = parser.parse_args()

    root = os.path.normpath(os.path.abspath(args.root))
    build = os.path.abspath(args.build)
    flags_of = read_commands(build)
    by_folder = folder_flags(flags_of, root)
    files = [os.path.join(root, f) for f in tracked_files(root)]
    if args.only is not None:
        wanted = {os.path.normpath(os.path.abspath(f)) for f in args.only}
        files = [f for f in files if f in wanted]

    items = []
    unchecked = []
    for path in files:
        if not path.endswith(SOURCE_SUFFIXES + HEADER_SUFFIXES):
            continue
        text = read_text(path)
        if path.endswith(SOURCE_SUFFIXES):
            if path not in flags_of:
                unchecked.append(path)
                continue
            directory, flags = flags_of[path]
            items.append(Item(path, directory, flags, None, not includes_follow_code(text)))
        else:
            if is_macro_list(text):
                continue
            found = flags_for_header(path, by_folder, root)
            if found is None:
                unchecked.append(path)
                continue
            directory, flags = found
            items.append(Item(path, directory, flags, '#include "%s"\n' % path, not includes_follow_code(text)))

    work = os.path.join(build, "standalone-check")
    scratch = os.path.join(work, "deps")
    precompiled_folder = os.path.join(work, "precompiled")
    # The precompiled headers of an earlier run are made anew: the standard headers may have changed.
    shutil.rmtree(precompiled_folder, ignore_errors=True)
    os.makedirs(scratch, exist_ok=True)
    os.makedirs(precompiled_folder, exist_ok=True)
    stamps = Stamps(os.path.join(work, "stamps"))
    todo = [item for item in items if not stamps.passed_before(item.name, item.signature)]

    failures = []
    scanned = scan_all(todo, scratch, args.jobs)
    chosen_for, parent_of = choose_header_sets(scanned)
    compiler = precompile_flags(scanned[0].flags) if scanned else []
    users = collections.defaultdict(list)
    for item in scanned:
        users[chosen_for.get(item.name)].append(item)
    children = collections.defaultdict(list)
    for key, parent in parent_of.items():
        children[parent].append(key)
    # Each precompiled header is made once its parent is, and before any file waits for a turn; each
    # file is checked once its own is.
    sets_ready = collections.deque()
    checks_ready = collections.deque()

    def ready(key, built):
        checks_ready.extend((item, use_flags(built)) for item in users.get(key, []))
        for child in children.get(key, []):
            if key is None or built is not None:
                sets_ready.append((child, built))
            else:
                ready(child, None)  # a set that could not be made: what builds on it goes without

    ready(None, None)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        running = {}
        while running or sets_ready or checks_ready:
            while len(running) < max(1, args.jobs) and (sets_ready or checks_ready):
                if sets_ready:
                    key, parent = sets_ready.popleft()
                    running[pool.submit(build_precompiled, key, parent, compiler, precompiled_folder)] = key
                else:
                    item, precompiled = checks_ready.popleft()
                    running[pool.submit(check, item, precompiled)] = None
            done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                key = running.pop(future)
                if key is not None:
                    ready(key, future.result())
                    continue
                item, ok, errors = future.result()
                if ok:
                    if item.inputs:
                        stamps.record(item.name, item.signature, item.inputs)
                else:
                    failures.append((item.name, errors))
    # The precompiled headers take a gigabyte for the whole tree; their texts stay for a look.
    for name in os.listdir(precompiled_folder):
        if name.endswith(".pch"):
            os.remove(os.path.join(precompiled_folder, name))
    for name, errors in sorted(failures):
        print("%s does not compile on its own:\n%s" % (os.path.relpath(name, root), errors))
    print("check_standalone: %d files compiled on their own, %d failed%s" % (
        len(items) - len(failures), len(failures),
        "; not compiled by any target of this build: %d" % len(unchecked) if unchecked else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
