#!/usr/bin/env python3
"""Checks the layer table (Layers.txt) against the tree.

Fails (exit 1, one line per problem) when:
  - the table names a library twice, uses a library it does not list, or has a cycle;
  - a library uses a library listed after it (a higher layer);
  - a file includes a header of a library that its own library does not declare: a header may
    include its own library and the libraries in its 'public' column; a source file also those of
    its 'private' column; a test file (under a Tests/ folder) also everything its library uses,
    transitively, and the libraries of its 'tests' column with what they use;
  - a source file under an engine folder belongs to no library.

  check_layers.py [--root DIR] [--table FILE]   check (the table defaults to DIR/Layers.txt)
  check_layers.py --graph                        print what each library's files really include
  check_layers.py --markdown                     print the layer table for docs/architecture.md
"""
import argparse
import os
import re
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".inl", ".cpp", ".cc")
# Top-level folders whose every source file must belong to a library of the table.
OWNED_ROOTS = ("Runtime", "Modules", "Platform", "PlatformDependent", "AppShell", "ManagedApi",
               "GameScripts", "Testing")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Library:
    def __init__(self, name, layer, paths, public, private, tests, flags):
        self.name = name
        self.layer = layer
        self.paths = paths
        self.public = public
        self.private = private
        self.tests = tests
        self.flags = flags

    def uses(self):
        return self.public + self.private


def parse_table(path):
    """Returns ([Library] in table order, [problems])."""
    libraries, problems, seen = [], [], set()
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            columns = [c.strip() for c in line.split("|")]
            if len(columns) != 6:
                problems.append(f"{path}:{number}: expected 6 columns separated by '|', found {len(columns)}")
                continue
            name = columns[0]
            if name in seen:
                problems.append(f"{path}:{number}: library {name} is listed twice")
                continue
            seen.add(name)
            libraries.append(Library(name, len(libraries), columns[1].split(), columns[2].split(),
                                     columns[3].split(), columns[4].split(), columns[5].split()))
    return libraries, problems


def is_package(name):
    return "::" in name or name in ("atomic", "dl", "m", "pthread")


def check_table(libraries):
    problems = []
    by_name = {lib.name: lib for lib in libraries}
    for lib in libraries:
        for used in lib.uses() + lib.tests:
            if used == lib.name:
                problems.append(f"{lib.name} uses itself")
            elif used not in by_name and not is_package(used):
                problems.append(f"{lib.name} uses {used}, which the table does not list")
    # Cycles first: they say more than the order rule they also break.
    state = {}
    stack = []

    def visit(name):
        state[name] = 1
        stack.append(name)
        for used in by_name[name].uses():
            if used not in by_name:
                continue
            if state.get(used) == 1:
                cycle = stack[stack.index(used):] + [used]
                problems.append("cycle: " + " -> ".join(cycle))
            elif used not in state:
                visit(used)
        stack.pop()
        state[name] = 2

    for lib in libraries:
        if lib.name not in state:
            visit(lib.name)
    for lib in libraries:
        for used in lib.uses():
            if used in by_name and by_name[used].layer > lib.layer:
                problems.append(f"{lib.name} uses {used}, which stands in a higher layer")
        if "test" not in lib.flags:
            for used in lib.uses():
                if used in by_name and "test" in by_name[used].flags:
                    problems.append(f"{lib.name} uses the test support library {used}")
    return problems


def closure(by_name, names):
    """Every library reachable from names through their uses."""
    result, work = set(), list(names)
    while work:
        name = work.pop()
        if name in result or name not in by_name:
            continue
        result.add(name)
        work.extend(by_name[name].uses())
    return result


def owner_of(libraries, relative):
    best, best_length = None, -1
    for lib in libraries:
        for path in lib.paths:
            if (relative == path or relative.startswith(path.rstrip("/") + "/")) and len(path) > best_length:
                best, best_length = lib, len(path)
    return best


def is_test_file(relative):
    return "Tests" in relative.split("/")[:-1]


def source_files(root):
    for folder, folders, files in os.walk(root):
        relative_folder = os.path.relpath(folder, root)
        folders[:] = sorted(f for f in folders if not f.startswith(".") and not f.startswith("build"))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.normpath(os.path.join(relative_folder, name)).replace(os.sep, "/")


def includes_of(root, relative):
    """The project files a file includes, as paths relative to the root, with line numbers."""
    found = []
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            beside = os.path.normpath(os.path.join(os.path.dirname(relative), target)).replace(os.sep, "/")
            if os.path.isfile(os.path.join(root, target)):
                found.append((number, os.path.normpath(target).replace(os.sep, "/")))
            elif os.path.isfile(os.path.join(root, beside)):
                found.append((number, beside))
    return found


def check_files(root, libraries):
    problems = []
    by_name = {lib.name: lib for lib in libraries}
    for relative in source_files(root):
        lib = owner_of(libraries, relative)
        if lib is None:
            if relative.split("/")[0] in OWNED_ROOTS:
                problems.append(f"{relative}: belongs to no library of the layer table")
            continue
        if is_test_file(relative):
            allowed = closure(by_name, [lib.name] + lib.tests)
            kind = "test"
        elif relative.endswith((".h", ".hpp", ".inl")):
            allowed = {lib.name, *lib.public}
            kind = "header"
        else:
            allowed = {lib.name, *lib.public, *lib.private}
            kind = "source"
        for number, target in includes_of(root, relative):
            target_lib = owner_of(libraries, target)
            if target_lib is None or target_lib.name in allowed:
                continue
            if kind == "test" and is_test_file(target) and target_lib.name in closure(by_name, [lib.name] + lib.tests):
                continue
            problems.append(f"{relative}:{number}: includes {target} of {target_lib.name}, "
                            f"which {lib.name} does not declare for its {kind} files")
    return problems


def print_graph(root, libraries):
    uses = {}
    for relative in source_files(root):
        lib = owner_of(libraries, relative)
        if lib is None:
            continue
        kind = "tests" if is_test_file(relative) else ("public" if relative.endswith((".h", ".hpp", ".inl")) else "private")
        for _, target in includes_of(root, relative):
            target_lib = owner_of(libraries, target)
            if target_lib is not None and target_lib is not lib:
                uses.setdefault(lib.name, {}).setdefault(kind, set()).add(target_lib.name)
    for lib in libraries:
        kinds = uses.get(lib.name, {})
        print(lib.name + ": " + "; ".join(f"{k} {' '.join(sorted(kinds[k]))}" for k in ("public", "private", "tests") if k in kinds))


def print_markdown(libraries):
    print("| layer | library | folders | uses |")
    print("| --- | --- | --- | --- |")
    for lib in libraries:
        engine_uses = [u for u in lib.uses() if not is_package(u)]
        print(f"| {lib.layer + 1} | `{lib.name}` | {', '.join('`' + p + '`' for p in lib.paths)} | "
              f"{', '.join(engine_uses) if engine_uses else '-'} |")


def main():
    parser = argparse.ArgumentParser(description="Checks the layer table against the tree.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--table")
    parser.add_argument("--graph", action="store_true")
    parser.add_argument("--markdown", action="store_true")
    arguments = parser.parse_args()
    root = os.path.abspath(arguments.root)
    table = arguments.table or os.path.join(root, "Layers.txt")
    if not os.path.isfile(table):
        print(f"layer check: no layer table at {table}")
        return 1
    libraries, problems = parse_table(table)
    if arguments.graph:
        print_graph(root, libraries)
        return 0
    if arguments.markdown:
        print_markdown(libraries)
        return 0
    problems += check_table(libraries)
    if not problems:
        problems += check_files(root, libraries)
    for problem in problems:
        print("layer check: " + problem)
    if problems:
        print(f"layer check: {len(problems)} problem(s)")
        return 1
    print(f"layer check: {len(libraries)} libraries in order, every include declared")
    return 0


if __name__ == "__main__":
    sys.exit(main())
