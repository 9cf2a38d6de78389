"""The front end's house rules, checked by scripts/check-rules:

1. No import circle in frontend/src. Every import counts, `import type` and
   `import()` too: a circle of types still ties the files to one another, and
   a lazy import only postpones the load. Each circle is printed once, as the
   shortest round through its files that the check finds.
2. No source or test cites "req.md": a message tells the user what went
   wrong and what to do, not where a rule is written down, and a comment says
   why on its own.

The imports are read by a small scanner that knows comments, strings, template
literals and regular expression literals, so that text inside them (template
sources are full of code) is never taken for an import.
"""
import os
import re

FRONTEND_SOURCES = os.path.join("frontend", "src")
FRONTEND_TESTS = os.path.join("frontend", "tests")
SUFFIXES = (".ts", ".tsx", ".mts")
# Over masked code, where each string literal is "<NUL>index".
STRING = r'"\0(\d+)"'
IMPORT_FROM_RE = re.compile(
    r'(?:^|[;}])\s*(?:import|export)\s+(?:type\s+)?'
    r'(?:[\w$]+\s*,\s*)?(?:\{[^{}]*\}|\*(?:\s+as\s+[\w$]+)?|[\w$]+)\s*from\s*' + STRING, re.M)
IMPORT_BARE_RE = re.compile(r'(?:^|[;}])\s*import\s*' + STRING, re.M)
IMPORT_CALL_RE = re.compile(r'(?<![\w$.])import\s*\(\s*' + STRING + r'\s*[,)]')
# A "/" after one of these (or after one of the words) opens a regular expression.
REGEX_AFTER = set("(,=:[!&|?{};+-*%<>~^")
REGEX_AFTER_WORDS = {"return", "typeof", "case", "do", "else", "in", "of", "void", "yield", "await"}
CITATION_RE = re.compile(r'req\.md')


def mask(text):
    """(code, strings): the code of a source with comments, template text and
    regular expressions blanked and each string literal replaced by "<NUL>i",
    where strings[i] is its text (module names are string literals)."""
    out = []
    strings = []
    i, n = 0, len(text)
    # Stack of brace depths of the template literals we are inside of.
    templates = []
    depth = 0
    last = ""  # last significant code character or word, for the "/" question
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r'[^\n]', " ", text[i:end]))
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(f'"\0{len(strings)}"')
            strings.append(text[i + 1:j])
            i = j + 1
            last = "s"
            continue
        if c == "`" or (c == "}" and templates and templates[-1] == depth):
            if c == "}":
                templates.pop()
            # Template text up to its end or to the next ${.
            j = i + 1
            while j < n and text[j] != "`" and not text.startswith("${", j):
                j += 2 if text[j] == "\\" else 1
            out.append(c + re.sub(r'[^\n]', " ", text[i + 1:j]))
            if text.startswith("${", j):
                templates.append(depth)
                out.append("${")
                i = j + 2
                last = "{"
            else:
                out.append("`")
                i = j + 1
                last = "s"
            continue
        if c == "/" and (last in REGEX_AFTER or last in REGEX_AFTER_WORDS or last == ""):
            j, in_class = i + 1, False
            while j < n and text[j] != "\n" and (in_class or text[j] != "/"):
                if text[j] == "\\":
                    j += 1
                elif text[j] == "[":
                    in_class = True
                elif text[j] == "]":
                    in_class = False
                j += 1
            out.append(" " * (j + 1 - i))
            i = j + 1
            last = "s"
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
        if c.isalnum() or c in "_$":
            j = i
            while j < n and (text[j].isalnum() or text[j] in "_$"):
                j += 1
            last = text[i:j]
            out.append(last)
            i = j
            continue
        if not c.isspace():
            last = c
        out.append(c)
        i += 1
    return "".join(out), strings


def imports_of(text):
    """The module names a source imports."""
    code, strings = mask(text)
    names = []
    for pattern in (IMPORT_FROM_RE, IMPORT_BARE_RE, IMPORT_CALL_RE):
        names.extend(strings[int(m.group(1))] for m in pattern.finditer(code))
    return names


def resolve(source, name, files):
    """The source file a relative import names, or None (packages, assets)."""
    if not name.startswith("."):
        return None
    base = os.path.normpath(os.path.join(os.path.dirname(source), name.split("?")[0]))
    stem = re.sub(r'\.(js|mjs)$', "", base)
    for candidate in (base, *(stem + s for s in SUFFIXES), *(os.path.join(base, "index" + s) for s in SUFFIXES)):
        if candidate in files:
            return candidate
    return None


def read_sources(root, folder=FRONTEND_SOURCES):
    """relative path -> text of every source under the folder."""
    sources = {}
    base = os.path.join(root, folder)
    for directory, subdirs, names in os.walk(base):
        subdirs[:] = sorted(d for d in subdirs if d != "node_modules")
        for name in sorted(names):
            if name.endswith(SUFFIXES) and not name.endswith(".d.ts"):
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8") as f:
                    sources[os.path.relpath(path, root)] = f.read()
    return sources


def strongly_connected(graph):
    """The strongly connected parts of more than one file (or a file that
    imports itself), each sorted, in sorted order; iterative Tarjan."""
    index, low, on_stack, stack, parts = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    part.append(member)
                    if member == node:
                        break
                if len(part) > 1 or node in graph[node]:
                    parts.append(sorted(part))
    return sorted(parts)


def shortest_round(graph, part):
    """The shortest round from the part's first file back to itself."""
    members = set(part)
    start = part[0]
    previous = {start: None}
    queue = [start]
    for node in queue:
        for child in sorted(graph[node]):
            if child == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if child in members and child not in previous:
                previous[child] = node
                queue.append(child)
    return part


def import_graph(sources):
    files = set(sources)
    graph = {}
    for path, text in sources.items():
        graph[path] = {hit for name in imports_of(text)
                       if (hit := resolve(path, name, files)) is not None}
    return graph


def check(root):
    """The faults of the front end (one line each) and a short summary."""
    sources = read_sources(root)
    if not sources:
        return [], "no front end"
    faults = []
    graph = import_graph(sources)
    prefix = FRONTEND_SOURCES + os.sep
    for part in strongly_connected(graph):
        round_trip = [p[len(prefix):] if p.startswith(prefix) else p for p in shortest_round(graph, part)]
        what = "imports itself" if len(part) == 1 else f"is one of {len(part)} files that import one another"
        faults.append(f"{part[0]}: {what} (an import circle; one round: {' -> '.join(round_trip)}); "
                      f"break it by moving what both sides need into a file of its own")
    for path, text in sorted({**sources, **read_sources(root, FRONTEND_TESTS)}.items()):
        for number, line in enumerate(text.split("\n"), 1):
            if CITATION_RE.search(line):
                faults.append(f"{path}:{number}: cites req.md; a message says what went wrong "
                              f"and what to do, a comment says why")
    return faults, f"{len(sources)} front-end files"
