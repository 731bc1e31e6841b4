#!/usr/bin/env python3
"""Compiles every C++ source file and header of the tree on its own, syntax only.

The builds compile the files of a library in units of several files with the most used standard
headers precompiled, so a file that uses a name only a neighbour's include or the precompiled
header brings still builds there, and fails for anyone who builds it alone. This check takes each
file's own flags from a configured build's compile commands (the flags of the unit that holds it),
drops the precompiled header and runs the compiler with -fsyntax-only on the file by itself. A
header is checked as the only include of an otherwise empty file, with the flags of a unit of its
own folder (or the nearest folder above with one).

    scripts/check_standalone.py BUILD_DIR [--jobs N] [--only PATH ...]

Exits 0 when every file compiles, 1 with each failing file and its first errors otherwise, 2 when
the build's compile commands cannot be read. A file that passed is not checked again until it or
anything it includes changes (BUILD_DIR/standalone-check/, from the compiler's dependency lists).
"""
import argparse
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
# Flags that belong to the unit's precompiled header or to its output, not to a file on its own.
DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROP_ALONE = {"-c", "-MD", "-MMD", "-Winvalid-pch"}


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
    """The unit's compiler and flags without its output, its input and its precompiled header."""
    words = shlex.split(command)
    flags = []
    i = 0
    while i < len(words):
        word = words[i]
        if word in DROP_WITH_VALUE:
            i += 2
            continue
        if word in DROP_ALONE:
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


class Stamps:
    """What passed before: for each file, its command and the digest of every file it read."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)

    def _path(self, key):
        return os.path.join(self.folder, hashlib.sha256(key.encode()).hexdigest()[:32] + ".json")

    def passed_before(self, key, command):
        try:
            with open(self._path(key), encoding="utf-8") as file:
                stamp = json.load(file)
            return stamp["command"] == command and stamp["digest"] == digest(stamp["inputs"])
        except (OSError, ValueError, KeyError, TypeError):
            return False

    def record(self, key, command, depfile):
        try:
            with open(depfile, encoding="utf-8") as file:
                text = file.read().replace("\\\n", " ")
        except OSError:
            return
        inputs = [word for word in shlex.split(text.partition(":")[2].replace("\\ ", "\0"))]
        inputs = [os.path.normpath(word.replace("\0", " ")) for word in inputs]
        stamp = {"command": command, "inputs": inputs, "digest": digest(inputs)}
        with open(self._path(key), "w", encoding="utf-8") as file:
            json.dump(stamp, file)


def check(job, stamps, scratch):
    name, directory, flags, source_text = job
    key = name
    command = flags + ["-fsyntax-only"]
    index = hashlib.sha256(name.encode()).hexdigest()[:16]
    depfile = os.path.join(scratch, index + ".d")
    if source_text is None:
        command = command + [name]
    else:
        command = command + ["-x", "c++", "-"]
    signature = json.dumps([directory, command, source_text])
    if stamps.passed_before(key, signature):
        return name, True, ""
    full = command[:-1] + ["-MD", "-MF", depfile, "-MT", "check", command[-1]]
    result = subprocess.run(full, cwd=directory, input=(source_text or "").encode(), capture_output=True)
    if result.returncode != 0:
        lines = result.stderr.decode(errors="replace").splitlines()
        errors = [line for line in lines if "error:" in line][:5] or lines[:5]
        return name, False, "\n".join(errors)
    if source_text is not None:
        # The empty file's own name in the dependency list is "-"; the header is what matters.
        pass
    stamps.record(key, signature, depfile)
    return name, True, ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", nargs="*", default=None, help="check only these files (paths in the tree)")
    args = parser.parse_args()

    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    build = os.path.abspath(args.build)
    flags_of = read_commands(build)
    by_folder = folder_flags(flags_of, root)
    files = [os.path.join(root, f) for f in tracked_files(root)]
    if args.only is not None:
        wanted = {os.path.normpath(os.path.abspath(f)) for f in args.only}
        files = [f for f in files if f in wanted]

    jobs = []
    unchecked = []
    for path in files:
        if path.endswith(SOURCE_SUFFIXES):
            if path in flags_of:
                directory, flags = flags_of[path]
                jobs.append((path, directory, flags, None))
            else:
                unchecked.append(path)
        elif path.endswith(HEADER_SUFFIXES):
            found = flags_for_header(path, by_folder, root)
            if found is None:
                unchecked.append(path)
                continue
            directory, flags = found
            jobs.append((path, directory, flags, '#include "%s"\n' % path))

    scratch = os.path.join(build, "standalone-check", "deps")
    os.makedirs(scratch, exist_ok=True)
    stamps = Stamps(os.path.join(build, "standalone-check", "stamps"))
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for name, ok, errors in pool.map(lambda job: check(job, stamps, scratch), jobs):
            if not ok:
                failures.append((name, errors))
    for name, errors in failures:
        print("%s does not compile on its own:\n%s" % (os.path.relpath(name, root), errors))
    print("check_standalone: %d files compiled on their own, %d failed%s" % (
        len(jobs) - len(failures), len(failures),
        "; not compiled by any target of this build: %d" % len(unchecked) if unchecked else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
