#!/usr/bin/env python3
"""Checks of small compiled documents: page sizes, fonts, decorations,
boxes, counters, page fills and page and line numbers.

  check_rows.py CHECK ARGS...

Each check reads what poppler's tools (pdfinfo, pdffonts, pdftotext,
pdftoppm) say of the PDF, or what `quorel-compile --layout` printed, and
exits non-zero with a message on the first mismatch.
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True).stdout


def picture(pdf, dpi, page=1):
    """The page rendered by pdftoppm: (width, height, rgb(x, y))."""
    data = run("pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page), "-singlefile", pdf)
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not header:
        fail(f"pdftoppm gave no picture of page {page} of {pdf}")
    width, height = int(header.group(1)), int(header.group(2))
    pixels = data[header.end():]

    def rgb(x, y):
        i = 3 * (y * width + x)
        return tuple(pixels[i:i + 3])
    return width, height, rgb


def near(colour, want, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, want))


def is_red(c):
    return c[0] > 180 and c[1] < 120 and c[2] < 120


def pdfinfo(pdf):
    return dict(re.findall(r"^([^:]+):\s*(.*)$", run("pdfinfo", pdf).decode(), re.M))


def words(pdf):
    """Per page, the words with their boxes (xMin, yMin, xMax, yMax, text)."""
    html = run("pdftotext", "-bbox", pdf, "-").decode()
    pages = []
    for page in ET.fromstring(html.replace("&nbsp;", " ")).iter("{http://www.w3.org/1999/xhtml}page"):
        pages.append([(float(w.get("xMin")), float(w.get("yMin")), float(w.get("xMax")),
                       float(w.get("yMax")), w.text) for w in page])
    return pages


def fonts(pdf):
    return [line.split()[0] for line in run("pdffonts", pdf).decode().splitlines()[2:]]


# --- page configuration ---------------------------------------------------------------------

def check_a5(pdf):
    info = pdfinfo(pdf)
    if info.get("Pages") != "1" or info.get("Page size") != "419.528 x 595.276 pts":
        fail(f"A5: {info.get('Pages')} pages of {info.get('Page size')}")


# --- fonts ----------------------------------------------------------------------------------

def check_font(pdf, face):
    names = fonts(pdf)
    if len(names) != 1 or not re.fullmatch(r"[A-Z]{6}\+" + re.escape(face), names[0]):
        fail(f"fonts {names}, want one subset of {face}")
    if run("pdftotext", pdf, "-").decode().split() != ["Hello"]:
        fail(f"the text in {face} is not Hello")


# --- text decoration ------------------------------------------------------------------------

LAYOUT_ITEM = re.compile(r"^( *)(text|shape|tag start|tag end|group) ?(\S+)? ?(-?[0-9.]+)? ?(-?[0-9.]+)?")


def decorations(layout):
    """Each decoration's items in order, as (kind, y) with y relative to the
    run's baseline; the run's text counts as ("text", 0)."""
    lines = layout.splitlines()
    found = []
    i = 0
    while i < len(lines):
        m = re.match(r"^( *)tag start (underline|strike|overline|highlight) ", lines[i])
        i += 1
        if not m:
            continue
        indent, items = len(m.group(1)), []
        while not re.match(r"^ {%d}tag end " % indent, lines[i]):
            item = re.match(r"^ *(text|shape) -?[0-9.]+ (-?[0-9.]+): (\S+)", lines[i])
            if item:
                items.append((item.group(1) if item.group(1) == "text" else item.group(3).rstrip(),
                              float(item.group(2))))
            i += 1
        base = next(y for kind, y in items if kind == "text")
        found.append((m.group(2), [(kind, round(y - base, 2)) for kind, y in items]))
    return found


def check_decorations(layout_txt, pdf):
    got = decorations(open(layout_txt, encoding="utf-8").read())
    kinds = [kind for kind, _ in got]
    want = ["underline", "underline", "strike", "underline", "overline", "underline", "highlight",
            "underline"]
    if kinds != want:
        fail(f"decorations {kinds}, want {want}")

    def lines_after_text(items):
        at = [k for k, _ in items].index("text")
        return items[:at], items[at + 1:]

    # 40/2048 of 10pt below the baseline, 530/2048 above it for strikes.
    under, strike = (0.19, 0.20), (-2.59, -2.58)
    for n, (kind, items) in enumerate(got):
        before, after = lines_after_text(items)
        ys = [y for _, y in before + after]
        if n in (0, 7):
            if before or len(after) < 2 or any(y not in under for y in ys):
                fail(f"an evading underline of gypsy: {items}")
        elif n in (1, 3):
            if before or len(after) != 1 or ys[0] not in under:
                fail(f"a single underline: {items}")
        elif n == 2:
            if before or after != [("line", ys[0])] or ys[0] not in strike:
                fail(f"a strike-through, which never evades: {items}")
        elif n == 4:
            if before or len(after) != 1 or ys[0] > -7:
                fail(f"an overline: {items}")
        elif n == 5:
            if after or len(before) != 1 or before[0][1] not in under:
                fail(f"a background underline comes before the text: {items}")
        elif n == 6:
            # From the ascender, 1556/2048 of 10pt above the baseline.
            if after or before != [("rect", before[0][1])] or before[0][1] not in (-7.60, -7.59):
                fail(f"a highlight comes before the text: {items}")

    # The red underline of "gypsy" in the picture: pieces no shorter than
    # 0.162em, apart by at least the two gaps of 0.08em around a descender.
    dpi = 720
    width, height, rgb = picture(pdf, dpi)
    rows = [(sum(is_red(rgb(x, y)) for x in range(width)), y) for y in range(height)]
    count, row = max(rows)
    if count == 0:
        fail("no red underline in the picture")
    runs, start = [], None
    for x in range(width + 1):
        red = x < width and is_red(rgb(x, row))
        if red and start is None:
            start = x
        elif not red and start is not None:
            runs.append((start * 72 / dpi, x * 72 / dpi))
            start = None
    pieces = [round(b - a, 2) for a, b in runs]
    gaps = [round(runs[k + 1][0] - runs[k][1], 2) for k in range(len(runs) - 1)]
    if len(runs) < 2 or min(pieces) < 1.62 - 0.1 or min(gaps) < 1.60 - 0.1:
        fail(f"the evading underline's pieces {pieces}, gaps {gaps}")
    # The highlight (a translucent yellow) reaches from the ascender to the
    # descender: 1556 + 492 of 2048 at 10pt.
    def is_yellow(c):
        return c[0] > 230 and c[1] > 230 and c[2] < 200
    yellow = [y for y in range(height) if any(is_yellow(rgb(x, y)) for x in range(width))]
    if not yellow or abs((yellow[-1] + 1 - yellow[0]) * 72 / dpi - 10.0) > 0.1:
        fail(f"the highlight is {(yellow[-1] + 1 - yellow[0]) * 72 / dpi if yellow else 0:.2f}pt tall, not 10pt")
    # 90/2048 of 10pt thick, across the middle of the longest piece.
    a, b = max(runs, key=lambda r: r[1] - r[0])
    middle = int((a + b) / 2 * dpi / 72)
    thickness = sum(is_red(rgb(middle, y)) for y in range(height)) * 72 / dpi
    if abs(thickness - 0.44) > 0.1:
        fail(f"the underline is {thickness:.2f}pt thick, not 0.44pt")


# --- boxes ----------------------------------------------------------------------------------

def inside_rounded(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return left <= x <= right and top <= y <= bottom and (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def check_box(pdf):
    width, height, rgb = picture(pdf, 72)
    if (width, height) != (80, 60):
        fail(f"the box's page is {width} x {height} pixels")
    white, blue, red = (255, 255, 255), (0, 116, 217), (255, 65, 54)
    for (x, y), want, what in (((8, 8), white, "outside the rounded corner"),
                               ((40, 10), blue, "on the stroke"),
                               ((40, 30), red, "inside the clip"),
                               ((2, 30), white, "in the margin")):
        if not near(rgb(x, y), want, 8):
            fail(f"pixel ({x}, {y}) {what} is {rgb(x, y)}, want {want}")
    # The stroke's inner edge: 2pt inside the block, with corners of 10 − 4pt.
    for y in range(height):
        for x in range(width):
            if is_red(rgb(x, y)) and not inside_rounded(x + 0.5, y + 0.5, 11.5, 11.5, 68.5, 48.5, 6.5):
                fail(f"pixel ({x}, {y}) is red outside the stroke's inner edge")


# --- counters -------------------------------------------------------------------------------

def check_counters(pdf):
    text = " ".join(run("pdftotext", pdf, "-").decode().split())
    for want in ("Headings so far: 2.", "Headings in all: 3."):
        if want not in text:
            fail(f"no {want!r} in {text!r}")


# --- page fills -----------------------------------------------------------------------------

def check_fill(pdf):
    info = pdfinfo(pdf)
    if info.get("Pages") != "2" or info.get("Page size") != "200 x 100 pts":
        fail(f"page fill: {info.get('Pages')} pages of {info.get('Page size')}")
    for page in (1, 2):
        _, _, rgb = picture(pdf, 72, page)
        if not near(rgb(100, 50), (51, 102, 153), 2):
            fail(f"the centre of page {page} is {rgb(100, 50)}")


def check_gradient(pdf):
    width, height, rgb = picture(pdf, 72)
    left, right = rgb(0, height // 2), rgb(width - 1, height // 2)
    if not (left[0] > 200 and left[2] < 80 and right[2] > 200 and right[0] < 80):
        fail(f"a red-to-blue page fill is {left} at the left, {right} at the right")


# --- page and line numbers ------------------------------------------------------------------

def check_page_numbers(pdf, where):
    info = pdfinfo(pdf)
    width, height = map(float, re.match(r"([0-9.]+) x ([0-9.]+)", info["Page size"]).groups())
    margin = min(width, height) * 2.5 / 21
    pages = words(pdf)
    if len(pages) != 3:
        fail(f"{len(pages)} pages, want 3")
    for n, page in enumerate(pages, 1):
        # "1 / 3": three words.
        number = [w for w in page if w[4] in (str(n), "/", "3")]
        if [w[4] for w in number] != [str(n), "/", "3"]:
            fail(f"page {n}: the number reads {[w[4] for w in page]}")
        left, right = number[0][0], number[-1][2]
        top, bottom = min(w[1] for w in number), max(w[3] for w in number)
        body = [w for w in page if w not in number]
        if where == "bottom":
            centred = abs((left + right) / 2 - width / 2) < 0.5
            if not centred or top < height - margin or bottom > height:
                fail(f"page {n}: the number spans x {left:.2f}..{right:.2f}, y {top:.2f}..{bottom:.2f}")
        else:
            if abs(right - (width - margin)) > 0.5 or bottom > margin:
                fail(f"page {n}: the number spans x {left:.2f}..{right:.2f}, y {top:.2f}..{bottom:.2f}")
        # Word boxes reach from ascender to descender: the body's lower edges
        # lie inside the margins.
        if not body or not all(margin < w[3] < height - margin for w in body):
            fail(f"page {n}: the body is not inside the margins")


def check_line_numbers(pdf):
    width = float(pdfinfo(pdf)["Page size"].split()[0])
    margin = 40
    pages = words(pdf)
    total = 0
    for n, page in enumerate(pages, 1):
        numbers = [w for w in page if w[2] < margin or w[0] > width - margin]
        # The lines of each column, by side (0 the first column) and baseline.
        lines = sorted({(int(w[0] > width / 2), round(w[3], 1)) for w in page if w not in numbers})
        got = sorted((int(w[0] > width / 2), round(w[3], 1), w[4]) for w in numbers)
        # One number on each line's baseline, in the margin beside its column,
        # counting from 1 on every page in reading order.
        want = [(side, y, str(k)) for k, (side, y) in enumerate(lines, 1)]
        if got != want:
            fail(f"page {n}: numbers {got}, want {want}")
        # Aligned as a block: the first column's numbers end at one edge,
        # the second column's start at one.
        for side, edge in ((0, 2), (1, 0)):
            if len({round(w[edge], 1) for w in numbers if int(w[0] > width / 2) == side}) > 1:
                fail(f"page {n}: the numbers beside column {side + 1} are not aligned")
        total += len(lines)
    if len(pages) < 2 or total < 10:
        fail(f"{total} numbered lines on {len(pages)} pages: the fixture should fill two pages")


CHECKS = {
    "a5": check_a5,
    "font": check_font,
    "decorations": check_decorations,
    "box": check_box,
    "counters": check_counters,
    "fill": check_fill,
    "gradient": check_gradient,
    "page-numbers": check_page_numbers,
    "line-numbers": check_line_numbers,
}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in CHECKS:
        sys.exit(f"usage: check_rows.py {'|'.join(CHECKS)} ARGS...")
    CHECKS[sys.argv[1]](*sys.argv[2:])
