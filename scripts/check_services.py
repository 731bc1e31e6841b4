#!/usr/bin/env python3
"""Checks where the engine writes its service records.

A service record (a layer's `<Name>Services`, defined with VELTO_DEFINE_SERVICE_RECORD or its own
Get/Install/Reset definitions) is written by a call of `Install<Name>Services(...)`. Outside tests
(files under a Tests/ folder), the test support libraries and the benchmarks, such a call is
allowed only
  - in the record's own library (the layer sets its own state), or
  - in the `<Library>Layer.cpp` of the writing library (Velto<Library> in Layers.txt), where its one
    installer `Install<Library>Layer()` fills the records of the layers below.
Every library flagged 'player' in Layers.txt has that file with exactly one LayerRegistration, and
no other file registers one.

Fails (exit 1, one line per problem) otherwise.

  check_services.py [--root DIR]
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

RECORD_MACRO = re.compile(r'VELTO_DEFINE_SERVICE_RECORD\((\w+Services)\)')
RECORD_DEFINITION = re.compile(r'^void Install(\w+Services)\(const \1&\s*\w*\)\s*(\{|$)', re.M)
WRITE = re.compile(r'\bInstall(\w+Services)\s*\(')
REGISTRATION = re.compile(r'\bLayerRegistration\s+\w+\s*\(\s*\{\s*"(\w+)"')


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def check(root):
    libraries, problems = check_layers.parse_table(os.path.join(root, "Layers.txt"))
    if problems:
        return problems
    records = {}
    texts = {}
    for relative in check_layers.source_files(root):
        if relative.split("/")[0] not in check_layers.OWNED_ROOTS:
            continue
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
            texts[relative] = source.read()
        if relative.endswith(".cpp"):
            for name in RECORD_MACRO.findall(texts[relative]) + RECORD_DEFINITION.findall(texts[relative]):
                name = name if isinstance(name, str) else name[0]
                records[name] = relative
    problems = []
    registrations = {}
    for relative, text in texts.items():
        lib = check_layers.owner_of(libraries, relative)
        if lib is None or "test" in lib.flags or check_layers.is_test_file(relative):
            continue
        code = strip_comments(text)
        base = os.path.basename(relative)
        layer_file = lib.name.startswith("Velto") and base == lib.name[len("Velto"):] + "Layer.cpp"
        for registered in REGISTRATION.findall(code):
            registrations.setdefault(lib.name, []).append(relative)
            if not layer_file:
                problems.append(f"{relative}: registers a layer outside {lib.name[len('Velto'):]}Layer.cpp")
            if registered != lib.name:
                problems.append(f"{relative}: registers the layer \"{registered}\" but belongs to {lib.name}")
        for match in WRITE.finditer(code):
            record = match.group(1)
            if record not in records:
                continue
            line = code.count("\n", 0, match.start()) + 1
            before = code[code.rfind("\n", 0, match.start()) + 1:match.start()]
            if re.search(r'\bvoid\s*$', before):
                continue  # the declaration or definition of the writer itself
            owner = check_layers.owner_of(libraries, records[record])
            if owner is not None and owner.name == lib.name:
                continue
            if layer_file:
                continue
            problems.append(f"{relative}:{line}: writes {record} outside {lib.name[len('Velto'):]}Layer.cpp "
                            f"(fill it in Install{lib.name[len('Velto'):]}Layer)")
    for lib in libraries:
        if "player" in lib.flags:
            found = registrations.get(lib.name, [])
            if len(found) != 1:
                problems.append(f"{lib.name} is flagged 'player' but has {len(found)} layer registrations (needs one, "
                                f"in its {lib.name[len('Velto'):]}Layer.cpp)")
    return problems


def main():
    parser = argparse.ArgumentParser(description="Checks where service records are written.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    arguments = parser.parse_args()
    problems = check(os.path.abspath(arguments.root))
    for problem in problems:
        print("service check: " + problem)
    if problems:
        print(f"service check: {len(problems)} problem(s)")
        return 1
    print("service check: every service record is written by its own library or a layer installer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
