#!/usr/bin/env python3
"""Checks a compiled paragraphs document: the words in order, the pages, and
where the lines end.

  check_paragraphs.py OUT.pdf EXPECTED.words justified|ragged

Words come from `pdftotext` (hyphenated words at a line end joined again);
lines from `pdftotext -bbox-layout`.
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

A4 = (595.276, 841.89)
# What may hang into the right margin: punctuation at a justified line's end.
HANGING = ",.-;:\u00ad\u2013\u2014"
TOLERANCE = 0.5


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def normalise(word):
    return (word.replace("\u201c", '"').replace("\u201d", '"')
            .replace("\u2018", "'").replace("\u2019", "'")
            .replace("\u2032", "'").replace("\u2033", '"'))


def joined(words):
    """The words with every word split at a line end by a hyphen joined."""
    out = []
    pending = None
    for w in words:
        if pending is not None:
            w = pending + w
            pending = None
        if w.endswith("\u00ad") or (w.endswith("-") and len(w) > 1):
            pending = w[:-1]
            continue
        out.append(w)
    if pending is not None:
        out.append(pending)
    return out


def pages_of(pdf):
    info = subprocess.run(["pdfinfo", "-box", pdf], capture_output=True, text=True,
                          check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
    return pages, (float(size.group(1)), float(size.group(2)))


def lines_of(pdf):
    """(page, [words of the line], x_min, x_max) for every line, in order."""
    xml = subprocess.run(["pdftotext", "-bbox-layout", pdf, "-"], capture_output=True,
                         check=True).stdout.decode("utf-8")
    xml = re.sub(r'\sxmlns="[^"]+"', "", xml, count=1)
    root = ET.fromstring(xml)
    out = []
    for number, page in enumerate(root.iter("page"), 1):
        for line in page.iter("line"):
            words = [w for w in line.iter("word")]
            if not words:
                continue
            texts = [w.text or "" for w in words]
            x_min = min(float(w.get("xMin")) for w in words)
            x_max = max(float(w.get("xMax")) for w in words)
            out.append((number, texts, x_min, x_max))
    return out


def main():
    pdf, expected_path, mode = sys.argv[1:4]
    expected = open(expected_path, encoding="utf-8").read().split()
    # The words of each paragraph's last line: the source's paragraph ends.
    paragraph_ends = set()
    with open(expected_path.replace(".words", ".qrl"), encoding="utf-8") as source:
        body = [l for l in source.read().split("\n") if not l.startswith(("#", "//"))]
    count = 0
    for paragraph in "\n".join(body).split("\n\n"):
        words = paragraph.split()
        if words:
            count += len(words)
            paragraph_ends.add(count - 1)
    if count != len(expected):
        fail(f"the expected words ({len(expected)}) do not match the source ({count})")

    pages, size = pages_of(pdf)
    if pages < 3:
        fail(f"{pages} pages, expected at least 3")
    if abs(size[0] - A4[0]) > 0.01 or abs(size[1] - A4[1]) > 0.01:
        fail(f"page size {size}, expected A4 {A4}")

    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True,
                          check=True).stdout.decode("utf-8")
    got = [normalise(w) for w in joined(text.split())]
    want = [normalise(w) for w in expected]
    if got != want:
        for i, (g, w) in enumerate(zip(got, want)):
            if g != w:
                fail(f"word {i}: got {g!r}, expected {w!r} (context {got[max(0, i - 3):i + 3]})")
        fail(f"{len(got)} words, expected {len(want)}")

    lines = lines_of(pdf)
    # The text block's right edge: where most lines end.
    ends = {}
    for _, _, _, x_max in lines:
        key = round(x_max, 1)
        ends[key] = ends.get(key, 0) + 1
    right = max(ends.items(), key=lambda kv: kv[1])[0] if mode == "justified" else None
    if mode == "ragged":
        right = float(sys.argv[4])

    index = 0  # words of the source consumed so far (hyphenated halves count once)
    checked = 0
    for page, words, _, x_max in lines:
        last_word = words[-1]
        split = last_word.endswith("\u00ad") or (last_word.endswith("-") and len(last_word) > 1)
        index += len(words) - (1 if split else 0)
        ends_paragraph = not split and (index - 1) in paragraph_ends
        if mode == "justified":
            if ends_paragraph:
                continue
            checked += 1
            over = x_max - right
            allowance = 3.0 if last_word[-1] in HANGING else TOLERANCE
            if over < -TOLERANCE or over > allowance:
                fail(f"page {page}: line ending {last_word!r} ends at {x_max:.2f}, "
                     f"the right edge is {right:.2f}")
        else:
            if x_max > right + TOLERANCE:
                fail(f"page {page}: line ending {last_word!r} passes the margin ({x_max:.2f})")
            if split:
                fail(f"page {page}: ragged line ends in a hyphenation ({last_word!r})")
    if mode == "justified":
        if checked < 100:
            fail(f"only {checked} justified lines found")
        print(f"{right}")
    print(f"ok: {pages} pages, {len(got)} words, {len(lines)} lines", file=sys.stderr)


if __name__ == "__main__":
    main()
