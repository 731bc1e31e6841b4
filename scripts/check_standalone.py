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
# How many precompiled headers the check makes at most, and how many files a header set must serve.
MAX_PRECOMPILED = 48
MIN_SHARED = 3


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


def scan(item, scratch):
    """The files the item reads, from the preprocessor alone."""
    depfile = os.path.join(scratch, hashlib.sha256(item.name.encode()).hexdigest()[:16] + ".d")
    result = item.run(["-E", "-o", os.devnull, "-MD", "-MF", depfile, "-MT", "check"])
    if result.returncode != 0:
        return item  # its plain check reports why
    item.inputs = [path for path in parse_depfile(read_text(depfile)) if path != "-"]
    headers = set()
    for path in item.inputs:
        match = STD_HEADER.search(path)
        if match:
            headers.add("<%s>" % match.group(1))
        for suffix, name in FRAMEWORK_HEADERS.items():
            if path.endswith("/" + suffix):
                headers.add(name)
    item.headers = frozenset(headers)
    return item


def choose_header_sets(items):
    """For each set of macros the files are compiled with, a few header sets that serve many files:
    each file then takes the largest one it reads whole, precompiled with its own macros."""
    chosen_for = {}
    groups = collections.defaultdict(list)
    for item in items:
        groups[item.macros].append(item)
    for macros, group in groups.items():
        share = max(1, MAX_PRECOMPILED * len(group) // max(1, len(items)))
        for name, headers in choose_in_group(group, share).items():
            chosen_for[name] = (macros, headers)
    return chosen_for


def choose_in_group(items, most):
    """A few header sets that serve many files: each file then takes the largest one it reads whole."""
    counts = collections.Counter(item.headers for item in items if item.may_precompile and item.headers)
    # Header sets read by several files, and the sets of the most read headers in order of how
    # often they are read (a file that reads one header fewer than its neighbours still finds one).
    candidates = {headers for headers, count in counts.items() if count >= MIN_SHARED}
    popularity = collections.Counter(h for item in items if item.may_precompile for h in item.headers)
    ordered = [header for header, _ in popularity.most_common()]
    for size in range(8, len(ordered) + 1, 8):
        candidates.add(frozenset(ordered[:size]))
    for framework in FRAMEWORK_HEADERS.values():
        for size in range(8, len(ordered) + 1, 8):
            candidates.add(frozenset(ordered[:size]) | {framework})
    served = collections.Counter()
    chosen_for = {}
    ranked = sorted(candidates, key=lambda c: (-len(c), sorted(c)))
    for item in items:
        if not item.may_precompile:
            continue
        for candidate in ranked:
            if candidate <= item.headers:
                served[candidate] += len(candidate)
                chosen_for[item.name] = candidate
                break
    keep = {c for c, _ in served.most_common(most)}
    for item in items:
        if item.may_precompile and chosen_for.get(item.name) not in keep:
            chosen_for.pop(item.name, None)
            # The largest kept set the file reads whole, if any.
            for candidate in ranked:
                if candidate in keep and candidate <= item.headers:
                    chosen_for[item.name] = candidate
                    break
    return chosen_for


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


def build_precompiled(key, compiler, folder):
    """One precompiled header of the given standard and framework headers, with the given macros."""
    macros, headers = key
    name = hashlib.sha256(" ".join(list(macros) + sorted(headers)).encode()).hexdigest()[:16]
    text_path = os.path.join(folder, name + ".hxx")
    pch_path = text_path + ".pch"
    # The framework's headers first, then the standard ones in a fixed order.
    ordered = sorted(headers, key=lambda h: (h not in FRAMEWORK_HEADERS.values(), h))
    with open(text_path, "w", encoding="utf-8") as file:
        file.write("".join("#include %s\n" % header for header in ordered))
    result = subprocess.run(compiler + list(macros) + ["-x", "c++-header", text_path, "-o", pch_path], capture_output=True)
    if result.returncode != 0:
        return key, None
    return key, ["-Xclang", "-include-pch", "-Xclang", pch_path, "-Xclang", "-include", "-Xclang", text_path]


def check(item, precompiled):
    if precompiled is not None and item.run(precompiled + ["-fsyntax-only"]).returncode == 0:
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
    os.makedirs(scratch, exist_ok=True)
    os.makedirs(precompiled_folder, exist_ok=True)
    stamps = Stamps(os.path.join(work, "stamps"))
    todo = [item for item in items if not stamps.passed_before(item.name, item.signature)]

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        scanned = list(pool.map(lambda item: scan(item, scratch), todo))
        chosen_for = choose_header_sets(scanned)
        compiler = precompile_flags(scanned[0].flags) if scanned else []
        sets = set(chosen_for.values())
        precompiled = dict(pool.map(lambda key: build_precompiled(key, compiler, precompiled_folder), sets))
        for item, ok, errors in pool.map(
                lambda item: check(item, precompiled.get(chosen_for.get(item.name))), scanned):
            if ok:
                if item.inputs:
                    stamps.record(item.name, item.signature, item.inputs)
            else:
                failures.append((item.name, errors))
    for name, errors in sorted(failures):
        print("%s does not compile on its own:\n%s" % (os.path.relpath(name, root), errors))
    print("check_standalone: %d files compiled on their own, %d failed%s" % (
        len(items) - len(failures), len(failures),
        "; not compiled by any target of this build: %d" % len(unchecked) if unchecked else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
