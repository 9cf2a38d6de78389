#!/usr/bin/env python3
"""Rebuilds the element tree of an HTML document as the `.tree` files of
tests/documents/html write it, and compares it with one of them.

  check_html.py DOCUMENT.html EXPECTED.tree

A tree has one node per line, indented two spaces per depth: an element as
its tag and its attributes in order (`tag name="value"`, values longer than
60 characters cut to 60 and `…`), a text as `| text`. The document must
start with its doctype, and every end tag must close the element opened
last: a stray or a missing end tag fails, since a browser would repair it.
No `id` may repeat, and every `href="#x"` must name an `id` that is there.
"""
import sys
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}
LIMIT = 60


def cut(value):
    return value if len(value) <= LIMIT else value[:LIMIT] + "…"


class TreeBuilder(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.lines = []
        self.open = []
        self.doctype = False
        self.text = ""
        self.errors = []
        self.ids = []
        self.fragments = []

    def flush(self):
        if self.text:
            self.lines.append("  " * len(self.open) + "| " + self.text)
            self.text = ""

    def handle_decl(self, decl):
        if decl.lower() == "doctype html" and not self.lines and not self.open:
            self.doctype = True
        else:
            self.errors.append(f"unexpected declaration <!{decl}>")

    def handle_starttag(self, tag, attrs):
        self.flush()
        line = "  " * len(self.open) + tag
        for name, value in attrs:
            if name == "id":
                self.ids.append(value or "")
            elif name == "href" and (value or "").startswith("#"):
                self.fragments.append(value[1:])
            line += f' {name}="{cut(value or "")}"'
        self.lines.append(line)
        if tag not in VOID:
            self.open.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.errors.append(f"self-closing tag <{tag}/>")

    def handle_endtag(self, tag):
        self.flush()
        if not self.open or self.open[-1] != tag:
            self.errors.append(f"stray end tag </{tag}> (open: {' '.join(self.open) or 'nothing'})")
            return
        self.open.pop()

    def handle_data(self, data):
        self.text += data


def tree_of(text):
    builder = TreeBuilder()
    builder.feed(text)
    builder.close()
    builder.flush()
    if not builder.doctype:
        builder.errors.append("no doctype first")
    if builder.open:
        builder.errors.append("missing end tags for " + " ".join(builder.open))
    ids = set()
    for name in builder.ids:
        if name in ids:
            builder.errors.append(f'id "{name}" repeats')
        ids.add(name)
    for name in builder.fragments:
        if name not in ids:
            builder.errors.append(f'href "#{name}" names no id')
    return builder.lines, builder.errors


def main():
    document, expected = sys.argv[1], sys.argv[2]
    with open(document, encoding="utf-8") as f:
        lines, errors = tree_of(f.read())
    with open(expected, encoding="utf-8") as f:
        want = f.read().rstrip("\n").split("\n")
    for error in errors:
        print(f"FAIL: {document}: {error}")
    if lines != want:
        print(f"FAIL: {document}: the tree differs from {expected}:")
        print("\n".join(lines))
    sys.exit(1 if errors or lines != want else 0)


if __name__ == "__main__":
    main()
