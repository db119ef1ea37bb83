#!/usr/bin/env python3
"""Checks that every log line names the function it is written in.

A log line reads "function(): what happened". For each qDebug/qInfo/qWarning/qCritical and
qC... call in the given C++ files (default: the project's own sources), the name before the
first "():" of its text (or before the "(" of a call written out with its arguments) is
compared with the name of the function that encloses the call; a line in a lambda belongs to the
function the lambda is written in. A line whose text starts without a name is reported too; a
line whose name is computed at run time and the raw-message trace are left alone.

    scripts/check-log-names.py [file.cpp ...]

Exit status 1 when a line is reported. The reader is a small brace counter, not a C++ parser:
it knows namespaces, classes, functions with constructor initialiser lists, lambdas and
braced initialisers, which is what our clang-formatted sources use.
"""

import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_DIRS = ["vn_vedavodo", "packages", "launcher", "plugin", "tools"]

LOG_CALL = re.compile(r"\bq(?:C)?(?:Debug|Info|Warning|Critical)\s*\(")
# "name(): what happened", or a call written out with its arguments: "name(" + arguments + ")".
LEADING_NAME = re.compile(r"^(~?[A-Za-z_][A-Za-z0-9_]*(?:::~?[A-Za-z_][A-Za-z0-9_]*)*)\((?:\)|$)")
# What may stand between the start of a log call and the first literal of its text.
LEADING_TEXT = re.compile(
    r"^q(?:C)?(?:Debug|Info|Warning|Critical)\s*\(\s*(?:[A-Za-z_][A-Za-z0-9_:]*(?:\(\s*\))?\s*)?(?:,\s*)?"
    r"(?:\)\s*(?:\.\s*(?:noquote|nospace|quote|space)\s*\(\s*\)\s*)*<<\s*)?"
    r"(?:QStringLiteral\s*\(|QLatin1String(?:View)?\s*\(|u8?)?\s*$")
TRACE_CATEGORY = re.compile(r"^q(?:C)?\w+\s*\(\s*\w*Trace\b")
IDENT_BEFORE_PAREN = re.compile(r"(~?[A-Za-z_][A-Za-z0-9_]*|operator\s*\S+?)\s*$")


def blank_code(text):
    """Returns (code, strings): code with comments removed and string/char literals replaced by
    spaces of the same length; strings maps a literal's start offset to its text."""
    out = list(text)
    strings = {}
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            strings[i] = text[i + len(m.group(0)) : end] if m else ""
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            if c == '"':
                strings[i] = text[i + 1 : j]
            for k in range(i, min(j + 1, n)):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out), strings


def function_name(header):
    """The name of the function a header declares, or None when it declares no function."""
    header = re.sub(r"\s+", " ", header).strip()
    if not header or "(" not in header:
        return None
    if re.match(r"^(namespace|class|struct|union|enum|extern)\b", header):
        return None
    # The parameter list is the first parenthesis at angle-bracket depth 0.
    depth = 0
    for i, c in enumerate(header):
        if c == "<":
            depth += 1
        elif c == ">" and depth > 0:
            depth -= 1
        elif c == "=" and depth == 0 and not header[:i].rstrip().endswith("operator"):
            return None  # a variable with an initialiser (a lambda, a table)
        elif c == "(" and depth == 0:
            m = IDENT_BEFORE_PAREN.search(header[:i])
            if not m or m.group(1) in ("if", "for", "while", "switch", "catch", "return"):
                return None
            return m.group(1).replace(" ", "")
    return None


def scan(path):
    text = path.read_text(encoding="utf-8")
    code, strings = blank_code(text)
    # Stack entries: ("scope", None) for namespaces and classes, ("func", name) for a function
    # body, ("block", name) for any brace inside a function (lambda, statement, initialiser).
    stack = []
    func_at = []  # (offset, enclosing function name or None) at each log call
    calls = [m.start() for m in LOG_CALL.finditer(code)]
    ci = 0
    header_start = 0
    in_init_list = False
    i, n = 0, len(code)

    def current_function():
        for kind, name in reversed(stack):
            if kind in ("func", "block"):
                return name
        return None

    def at_declaration_scope():
        return all(kind == "scope" for kind, _ in stack)

    def skip_balanced(j):
        depth = 0
        while j < n:
            if code[j] == "{":
                depth += 1
            elif code[j] == "}":
                depth -= 1
                if depth == 0:
                    return j + 1
            j += 1
        return n

    while i < n:
        while ci < len(calls) and calls[ci] <= i:
            func_at.append((calls[ci], current_function()))
            ci += 1
        c = code[i]
        if c == "{":
            header = code[header_start:i]
            if at_declaration_scope():
                name = function_name(header)
                before = code[:i].rstrip()
                if name is not None and re.search(r"\)\s*(?:const\s*|noexcept\s*|override\s*|final\s*)*:", header) \
                        and before and (before[-1].isalnum() or before[-1] in "_>"):
                    # A braced member initialiser in a constructor's initialiser list.
                    i = skip_balanced(i)
                    continue
                if name is not None:
                    stack.append(("func", name))
                else:
                    stack.append(("scope" if re.match(r"^\s*(namespace|class|struct|union|extern)\b",
                                                      header) else "block", None))
            else:
                stack.append(("block", current_function()))
            header_start = i + 1
        elif c == "}":
            if stack:
                stack.pop()
            header_start = i + 1
        elif c == ";":
            header_start = i + 1
        elif c == "#" and (i == 0 or code[i - 1] == "\n"):
            j = code.find("\n", i)
            while j > 0 and code[j - 1] == "\\":
                j = code.find("\n", j + 1)
            i = n if j < 0 else j
            header_start = i
            continue
        i += 1
    while ci < len(calls):
        func_at.append((calls[ci], current_function()))
        ci += 1

    problems = []
    for offset, enclosing in func_at:
        end = code.find(";", offset)
        line = text.count("\n", 0, offset) + 1
        call = code[offset:end]
        if TRACE_CATEGORY.match(call):
            continue  # a trace of raw messages, not a line of what happened
        first = next((k for k in sorted(strings) if offset <= k < end), None)
        if first is None or not LEADING_TEXT.match(code[offset:first]):
            continue  # the line starts with a name computed at run time, or is built elsewhere
        literal = strings[first]
        m = LEADING_NAME.match(literal)
        if not m:
            problems.append(f"{path}:{line}: the log line names no function: \"{literal[:50]}\"")
            continue
        named = m.group(1).split("::")[-1]
        if enclosing is None:
            continue
        if named != enclosing:
            problems.append(f"{path}:{line}: the log line names {named}() but is in {enclosing}()")
    return problems


def main(argv):
    if argv:
        files = [pathlib.Path(a) for a in argv]
    else:
        listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "--", *SOURCE_DIRS],
                                capture_output=True, text=True, check=True).stdout.split()
        files = [ROOT / f for f in listed if f.endswith((".cpp", ".h")) and "/tests/" not in f]
    problems = [p for f in files for p in scan(f)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
