#!/usr/bin/env python3
"""Reads who fills each member of the engine's service records.

A service record is a struct `<Name>Services` whose header also declares `Install<Name>Services`.
Every member of it (a nested struct of the same header counts member by member) carries, in the
comment lines directly above it, exactly one owner line:
    // Filled by VeltoLibrary.          the library (a CMake target of Layers.txt) that fills it
    // Waits for the <name> module.     a module not built yet
    // Empty in the player: <why>.     nothing fills it: its null default is what the player does
A member that is an array of entries names its owners per entry instead:
    // Filled per entry: <where the entries name their owners>.   (or "Filled per entry by ...")
and is not checked for emptiness here.

  service_owners.py [--root DIR]                       check the owner lines and that docs/architecture.md's
                                                       service-record table is the generated one
  service_owners.py --markdown                         print docs/architecture.md's service-record table
  service_owners.py --cpp FILE --player-link "LIBS"    write the start-up test's table of members
                                                       (LIBS: the libraries the player links; what
                                                       they use is linked too)
  service_owners.py --headers                          print the record headers, one a line

Fails (exit 1, one line per problem) on a member without an owner line, with two, or naming a
library the layer table does not list (or a test library); on a wait for a module the table of
modules (scripts/service_modules.txt) does not list; and on a wait for a module whose library the player links (flag
`player` in Layers.txt): such a member is filled by that library or its line names what it really
waits for.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

FILLED = re.compile(r'^Filled by (\w+)\.$')
WAITS = re.compile(r'^Waits for the ([\w][\w .\-()]*?) module\.$')
PER_ENTRY = re.compile(r'^Filled per entry:? (.+)\.$')
EMPTY = re.compile(r'^Empty in the player: (.+)\.$')
RECORD = re.compile(r'\bstruct\s+(\w+Services)\s*\{')
FUNCTION_TYPEDEF = re.compile(r'\btypedef\b[^;]*?\(\s*\*\s*(\w+)\s*\)\s*\(|\busing\s+(\w+)\s*=[^;]*\(\s*\*\s*\)')
# Names of function-pointer types the headers define (members of such a type are pointers).
FUNCTION_TYPES = set()
# The document that carries the service-record table, relative to the tree's root.
TABLE_DOCUMENT = "docs/architecture.md"
TABLE_HEADER = "| record | header | members | filled in the player by |"

# The table of the modules "// Waits for the <name> module." may name: one line per module,
# "<name> | <library>" with the library (a target of Layers.txt) that builds it, or "-" while it is
# not built; "#" starts a comment.
MODULES_FILE = os.path.join("scripts", "service_modules.txt")


def read_modules(root, problems):
    """name -> library or None, from the table of modules."""
    modules = {}
    path = os.path.join(root, MODULES_FILE)
    if not os.path.isfile(path):
        return modules
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            parts = [part.strip() for part in line.split("|")]
            if len(parts) != 2 or not parts[0] or not parts[1]:
                problems.append(f"{MODULES_FILE}:{number}: needs '<module name> | <library or ->'")
                continue
            if parts[0] in modules:
                problems.append(f"{MODULES_FILE}:{number}: the module '{parts[0]}' is listed twice")
            modules[parts[0]] = None if parts[1] == "-" else parts[1]
    return modules


def player_libraries(libraries):
    """The libraries linked into the player: the `player` rows and what they use."""
    by_name = {lib.name: lib for lib in libraries}
    return check_layers.closure(by_name, [lib.name for lib in libraries if "player" in lib.flags])


def module_problems(root, members, libraries):
    """A wait for a module the table does not list, or whose library the player links."""
    problems = []
    modules = read_modules(root, problems)
    by_name = {lib.name: lib for lib in libraries}
    linked = player_libraries(libraries)
    for name, library in modules.items():
        if library is not None and library not in by_name:
            problems.append(f"{MODULES_FILE}: the module '{name}' names the library {library}, which Layers.txt does not list")
    for member in members:
        if member.module is None:
            continue
        if member.module not in modules:
            problems.append(f"{member.header}:{member.line}: {member.record}.{member.path} waits for the '{member.module}' module, which "
                            f"{MODULES_FILE} does not list (add it with its library, or '-' while it is not built)")
        elif modules[member.module] is not None and modules[member.module] in linked:
            problems.append(f"{member.header}:{member.line}: {member.record}.{member.path} waits for the '{member.module}' module, but its "
                            f"library {modules[member.module]} is linked into the player: fill it and name the library that "
                            f"fills it ('// Filled by VeltoLibrary.'), or name what it really waits for")
    return problems
OLD_TABLE_HEADER = "| record | header | members |"


class Member:
    def __init__(self, record, path, header, line, kind, owner=None, module=None, per_entry=None, empty=None):
        self.record = record
        self.path = path          # "scene.addRoot" for a member of a nested struct
        self.header = header
        self.line = line
        self.kind = kind          # "pointer" or "array"
        self.owner = owner        # the filling library
        self.module = module      # the module it waits for
        self.per_entry = per_entry
        self.empty = empty        # why nothing fills it in the player


def strip_line_comment(line):
    index = line.find("//")
    return line if index < 0 else line[:index]


def struct_body(text, open_brace):
    """The text between the brace at open_brace and its partner, with the body's first line number."""
    depth = 0
    for index in range(open_brace, len(text)):
        if text[index] == "{":
            depth += 1
        elif text[index] == "}":
            depth -= 1
            if depth == 0:
                return text[open_brace + 1:index]
    return text[open_brace + 1:]


def statements(body, first_line):
    """(comment lines directly above, declaration text, line) for each top-level declaration."""
    comments, code, code_line, depth = [], "", 0, 0
    for offset, raw in enumerate(body.split("\n")):
        stripped = raw.strip()
        if not code and stripped.startswith("//"):
            comments.append(stripped[2:].strip())
            continue
        if not code and not stripped:
            comments = []
            continue
        part = strip_line_comment(raw)
        if not code:
            code_line = first_line + offset
        code += " " + part.strip()
        for character in part:
            if character in "({":
                depth += 1
            elif character in ")}":
                depth -= 1
        if depth == 0 and code.rstrip().endswith((";", "}")):
            yield comments, code.strip(), code_line
            comments, code = [], ""


def nested_structs(text):
    """Name -> (body, first line) of every struct the header defines."""
    found = {}
    for match in re.finditer(r'\bstruct\s+(\w+)\s*\{', text):
        open_brace = match.end() - 1
        found[match.group(1)] = (struct_body(text, open_brace), text.count("\n", 0, open_brace) + 1)
    return found


def owner_of_comments(comments):
    """(owner, module, per_entry, empty, number of owner lines) from a member's comment lines."""
    owner = module = per_entry = empty = None
    count = 0
    for comment in comments:
        filled, waits = FILLED.match(comment), WAITS.match(comment)
        entry, nothing = PER_ENTRY.match(comment), EMPTY.match(comment)
        if filled:
            owner, count = filled.group(1), count + 1
        elif waits:
            module, count = waits.group(1), count + 1
        elif entry:
            per_entry, count = entry.group(1), count + 1
        elif nothing:
            empty, count = nothing.group(1), count + 1
    return owner, module, per_entry, empty, count


def parse_members(record, header, body, first_line, structs, prefix, inherited, problems, members):
    for comments, code, line in statements(body, first_line):
        if re.match(r'(using|typedef|static|friend|template|enum|struct|class)\b', code):
            continue
        owner, module, per_entry, empty, count = owner_of_comments(comments)
        function = re.search(r'\(\s*\*\s*(\w+)\s*\)\s*\(', code)
        array = re.search(r'\b(\w+)\s*\[[^\]]*\]\s*(=[^;]*)?;$', code)
        plain = re.match(r'^(.*?)\b(\w+)\s*(=[^;]*)?;$', code)
        if function:
            name, kind = function.group(1), "pointer"
        elif array:
            name, kind = array.group(1), "array"
        elif plain and "(" not in plain.group(1):
            name, type_name = plain.group(2), plain.group(1).replace("const", "").strip()
            if "*" in type_name or type_name in FUNCTION_TYPES:
                kind = "pointer"
            elif type_name in structs:
                if count > 1:
                    problems.append(f"{header}:{line}: {record}.{prefix}{name} has {count} owner lines (needs one)")
                nested_body, nested_line = structs[type_name]
                outer = (owner, module, empty) if count == 1 and per_entry is None else inherited
                parse_members(record, header, nested_body, nested_line, structs, prefix + name + ".", outer, problems, members)
                continue
            else:
                problems.append(f"{header}:{line}: {record}.{prefix}{name} is neither a pointer nor a struct of the "
                                f"header: the start-up test cannot tell whether it is filled")
                continue
        else:
            continue  # a method or something else that is no member
        path = prefix + name
        if count == 0 and inherited is not None:
            owner, module, empty = inherited
            count = 1
        if count == 0:
            problems.append(f"{header}:{line}: {record}.{path} names no owner (add '// Filled by VeltoLibrary.', "
                            f"'// Waits for the <name> module.' or '// Empty in the player: <why>.' to its comment)")
            continue
        if count > 1:
            problems.append(f"{header}:{line}: {record}.{path} has {count} owner lines (needs one)")
            continue
        if per_entry is not None and kind != "array":
            problems.append(f"{header}:{line}: {record}.{path} is filled per entry but is no array of entries")
            continue
        if kind == "array" and per_entry is None:
            problems.append(f"{header}:{line}: {record}.{path} is an array: name where its entries name their owners "
                            f"('// Filled per entry: ...')")
            continue
        members.append(Member(record, path, header, line, kind, owner, module, per_entry, empty))


def record_headers(root, libraries):
    """[(record, header)] in the layer table's order, then by name."""
    found = []
    for relative in check_layers.source_files(root):
        if not relative.endswith(".h") or relative.split("/")[0] not in check_layers.OWNED_ROOTS:
            continue
        lib = check_layers.owner_of(libraries, relative)
        if lib is None or "test" in lib.flags or check_layers.is_test_file(relative):
            continue
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
            text = source.read()
        for match in FUNCTION_TYPEDEF.finditer(text):
            FUNCTION_TYPES.add(match.group(1) or match.group(2))
        for match in RECORD.finditer(text):
            name = match.group(1)
            if re.search(r'\bvoid\s+Install' + name + r'\s*\(\s*const\s+' + name + r'\s*&', text):
                found.append((lib.layer, name, relative))
    return [(name, relative) for _, name, relative in sorted(found)]


def read_members(root):
    """([Member], [problems], libraries) of every record in the tree."""
    libraries, problems = check_layers.parse_table(os.path.join(root, "Layers.txt"))
    if problems:
        return [], problems, libraries
    by_name = {lib.name: lib for lib in libraries}
    members = []
    for record, header in record_headers(root, libraries):
        with open(os.path.join(root, header), encoding="utf-8", errors="replace") as source:
            text = source.read()
        structs = nested_structs(text)
        match = re.search(r'\bstruct\s+' + record + r'\s*\{', text)
        body, first_line = structs[record]
        found = []
        before = len(problems)
        parse_members(record, header, body, first_line, structs, "", None, problems, found)
        if not found and len(problems) == before:
            problems.append(f"{header}: {record} has no members")
        members += found
        del match
    for member in members:
        if member.owner is None:
            continue
        lib = by_name.get(member.owner)
        if lib is None:
            problems.append(f"{member.header}:{member.line}: {member.record}.{member.path} is filled by {member.owner}, "
                            f"which Layers.txt does not list")
        elif "test" in lib.flags:
            problems.append(f"{member.header}:{member.line}: {member.record}.{member.path} is filled by the test library "
                            f"{member.owner}; name the library that fills it in the player")
    return members, problems, libraries


def owner_column(record_members):
    """The table's "filled in the player by" cell of one record."""
    groups = {}
    for member in record_members:
        if member.owner is not None:
            key = f"`{member.owner}`"
        elif member.module is not None:
            key = f"waits for {member.module}"
        elif member.empty is not None:
            key = "empty in the player"
        else:
            key = "per entry"
        groups.setdefault(key, []).append(member.path)
    if len(groups) == 1:
        return f"{next(iter(groups))} (all)"
    filled = [k for k in groups if k.startswith("`")]
    rest = sorted(k for k in groups if not k.startswith("`"))
    order = sorted(filled, key=lambda k: (-len(groups[k]), k)) + rest
    return "; ".join(f"{key}: {', '.join(groups[key])}" for key in order)


def readme_descriptions(root):
    """record -> (header cell, members cell) of the document's current table."""
    path = os.path.join(root, TABLE_DOCUMENT)
    descriptions = {}
    if not os.path.isfile(path):
        return descriptions
    with open(path, encoding="utf-8") as readme:
        for line in readme:
            match = re.match(r'^\| `(\w+Services)` \| ([^|]*) \| ([^|]*) \|', line)
            if match:
                descriptions[match.group(1)] = match.group(3).strip()
    return descriptions


def markdown(root, members):
    descriptions = readme_descriptions(root)
    lines = [TABLE_HEADER, "| --- | --- | --- | --- |"]
    records = []
    for member in members:
        if member.record not in records:
            records.append(member.record)
    for record in records:
        of_record = [m for m in members if m.record == record]
        lines.append(f"| `{record}` | `{of_record[0].header}` | {descriptions.get(record, '')} | {owner_column(of_record)} |")
    return "\n".join(lines) + "\n"


def readme_table(root):
    """The document's service-record table as it stands, or None."""
    path = os.path.join(root, TABLE_DOCUMENT)
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as readme:
        text = readme.read()
    for header in (TABLE_HEADER, OLD_TABLE_HEADER):
        start = text.find(header + "\n")
        if start >= 0:
            end = text.find("\n\n", start)
            return text[start:end + 1 if end >= 0 else len(text)]
    return None


def linked_closure(libraries, names):
    by_name = {lib.name: lib for lib in libraries}
    return check_layers.closure(by_name, names)


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def cpp_table(members, linked, modules):
    headers = []
    for member in members:
        if member.header not in headers:
            headers.append(member.header)
    out = ["// Written by scripts/service_owners.py from the owner lines of the service records' members.",
           "// Do not edit: the build writes it again when a record header changes.",
           "#pragma once", ""]
    out += [f'#include "{header}"' for header in headers]
    out += ["",
            "enum class ServiceOwnerKind",
            "{",
            "    FilledBy,        // owner: the library (a CMake target) that fills it",
            "    WaitsForModule,  // owner: the module not built yet that will fill it",
            "    EmptyInPlayer,   // owner: why nothing fills it (its default is the player's answer)",
            "    FilledPerEntry,  // an array whose entries name their owners; owner: where",
            "};",
            "",
            "// One member of a service record and who fills it in the player.",
            "struct ServiceMemberOwner",
            "{",
            "    const char* record;",
            "    const char* member;  // \"scene.addRoot\" for a member of a nested struct",
            "    ServiceOwnerKind kind;",
            "    const char* owner;",
            "    bool linked;         // FilledBy: owner is a library the player links; WaitsForModule: the",
            "                         // module's library (scripts/service_owners.py) is linked",
            "    bool (*isFilled)();  // null for FilledPerEntry",
            "};",
            "",
            "inline const ServiceMemberOwner kServiceMemberOwners[] = {"]
    for member in members:
        getter = f"Get{member.record}()"
        if member.kind == "array":
            check = "nullptr"
        else:
            check = f"[] {{ return {getter}.{member.path} != nullptr; }}"
        if member.owner is not None:
            kind, owner = "FilledBy", member.owner
        elif member.module is not None:
            kind, owner = "WaitsForModule", member.module
        elif member.empty is not None:
            kind, owner = "EmptyInPlayer", member.empty
        else:
            kind, owner = "FilledPerEntry", member.per_entry
        module_library = modules.get(member.module) if member.module is not None else None
        is_linked = "true" if (member.owner is not None and member.owner in linked) or \
            (module_library is not None and module_library in linked) else "false"
        out.append(f"    {{{cpp_string(member.record)}, {cpp_string(member.path)}, ServiceOwnerKind::{kind}, {cpp_string(owner)}, "
                   f"{is_linked}, {check}}},")
    out += ["};", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as current:
            if current.read() == text:
                return
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as output:
        output.write(text)


def main():
    parser = argparse.ArgumentParser(description="Reads who fills each member of the service records.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--headers", action="store_true")
    parser.add_argument("--cpp")
    parser.add_argument("--player-link", default="")
    arguments = parser.parse_args()
    root = os.path.abspath(arguments.root)
    members, problems, libraries = read_members(root)
    if arguments.headers:
        for _, header in record_headers(root, libraries):
            print(header)
        return 0
    if not problems and arguments.markdown:
        sys.stdout.write(markdown(root, members))
        return 0
    if not problems and arguments.cpp:
        linked = linked_closure(libraries, arguments.player_link.replace(";", " ").split())
        write_if_changed(arguments.cpp, cpp_table(members, linked, read_modules(root, [])))
        return 0
    if not arguments.cpp:
        # The start-up test reports these itself (its table marks a wait for a linked module).
        problems += module_problems(root, members, libraries)
    if not problems and not arguments.cpp:
        if readme_table(root) != markdown(root, members):
            problems.append(f"{TABLE_DOCUMENT}: the service-record table is not the one the owner lines give; replace it with "
                            "the output of 'python3 scripts/service_owners.py --markdown'")
    for problem in problems:
        print("service owners: " + problem)
    if problems:
        print(f"service owners: {len(problems)} problem(s)")
        return 1
    filled = sum(1 for m in members if m.owner is not None)
    waiting = sum(1 for m in members if m.module is not None)
    empty = sum(1 for m in members if m.empty is not None)
    print(f"service owners: {len(members)} members: {filled} filled by a library, {waiting} waiting for a module, "
          f"{empty} empty in the player")
    return 0


if __name__ == "__main__":
    sys.exit(main())
