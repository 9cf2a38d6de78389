#!/usr/bin/env python3
"""Compiles the source a look or a template writes for its sample or example
document (a golden file of the front end's tests) with the template fonts and
the sample media, and checks the PDF: its structure (qpdf), its fonts
(pdffonts: all embedded, none of Type 3, the look's own families), its pages
and texts (pdftotext) and a few points of layout each look promises.

  check.py COMPILE SOURCE MEDIA_DIR [VARIANT]

The expectations are kept per source name below; a variant is the source with
a few edits, checked under its own name.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# Per source: `fonts`, families (as pdffonts names them, without the subset
# tag) that must be embedded; `texts`, texts found somewhere in the document;
# `pages`, the page count; `on_page`, page -> texts on that page (a text
# starting with "re:" is a regular expression); `starts`, texts that each
# begin a new page; `checks`, further named checks with their arguments.
EXPECTED = {
    "basic-sample": {
        "fonts": ["LibertinusSerif-Regular"],
        "texts": ["The Hedgehog", "1 Where it lives", "1.1 Its burrow", "between dusk and dawn."],
    },
    # Citations numbered in their order, the cited works listed.
    "basic-example": {
        "fonts": ["LibertinusSerif-Regular"],
        "texts": ["short burrow [1].", "Bibliography", "[3] A. Thornbury, Small Mammals of the Hedgerow."],
    },
    "modern-sample": {
        "fonts": ["LibertinusSerif-Regular", "LibertinusSerif-Bold"],
        "texts": ["The Hedgehog", "Where it lives", "What it eats"],
        "starts": ["Where it lives", "What it eats"],
    },
    "modern-example": {
        "fonts": ["LibertinusSerif-Regular", "LibertinusSerif-Bold"],
        "pages": 5,
        "on_page": {1: ["The Rocket Club", "A season of launches"]},
        # Every chapter, and the table of figures, begins a page.
        "starts": ["Building", "Launching", "Dreaming", "Figures"],
        "texts": ["Figure 1: Our rocket", "Figure 2: Launch", "Table 1", "Heights reached",
                  "Figure 3 A ringed planet."],
        # The rocket's figure names no width: 5in.
        "checks": [("image_width", 2, 0, 5 * 72)],
    },
    "micro-sample": {
        "fonts": ["XCharter-Roman", "SourceSans3"],
        "texts": ["The micro template", "Contents", "1 Typography in the margin"],
    },
    "micro-example": {
        "fonts": ["XCharter-Roman", "XCharter-Italic", "SourceSans3"],
        "pages": 2,
        "texts": ["Robots at Home", "1 Meet the robots", "2 Commands", "It was built from a kit.",
                  "Table 1:"],
        # From page 2 the running head: the section in capitals and the page.
        "on_page": {2: ["re:^COMMANDS 2 "]},
    },
    "metropole-sample": {
        "fonts": ["SourceSerif4-Regular", "SourceSans3"],
        "pages": 4,
        "on_page": {1: ["THE SWISS GRID", "1 / 4"], 2: ["2 / 4"], 4: ["4 / 4"]},
        # Every section but the first begins a page; a subsection does not.
        "starts": ["Writing and Structure", "A Voice"],
        "checks": [("same_page", "Introduction", "Why a grid")],
    },
    "metropole-example": {
        "fonts": ["SourceSerif4-Regular", "SourceSans3"],
        "pages": 4,
        "on_page": {1: ["THE KITCHEN REPORT", "1 / 4"], 4: ["4 / 4"]},
        "starts": ["Pancakes", "Cake"],
        "texts": ["Figure 1: Carrot soup."],
        # A table's caption is its bare text.
        "checks": [("absent", "Table 1"), ("present", "Time in the kitchen")],
    },
    # The title page has no number; the page after it is page 1.
    "book-latexy-sample": {
        "fonts": ["LibertinusSerif-Regular"],
        "pages": 3,
        "on_page": {1: ["Notes on Small Things", "re:[^0-9]$"], 2: ["re: 1$"], 3: ["re: 2$"]},
    },
    "book-latexy-example": {"fonts": ["LibertinusSerif-Regular"], "texts": []},
    "book-orange-sample": {"fonts": ["LibertinusSerif-Regular"], "texts": []},
    "book-orange-example": {"fonts": ["LibertinusSerif-Regular"], "texts": []},
    "book-kao-sample": {
        "fonts": ["TeXGyrePagella-Regular", "TeXGyrePagella-Bold", "TeXGyrePagella-Italic"],
        "pages": 4,
        "starts": ["Contents", "Getting started", "Writing the book"],
        "texts": ["A Book with Margins", "Definition 1.", "Theorem 1.", "Example 1.", "Exercise 1."],
        # The footnote stands in the margin, right of the text column.
        "checks": [("right_of", "Outline lists them all.", "This is kao,")],
    },
    # An equation is numbered only when a reference asks for it (the editor
    # writes the label's rule), and then it is the first.
    "book-kao-sample-equations": {
        "append": '\n$ a = b $\n\n#show <eq-one>: set math.equation(numbering: "(1)")\n$ c = d $ <eq-one>\n\n'
                  '$ e = f $\n\nSee @eq-one.\n',
        "fonts": ["TeXGyrePagella-Regular"],
        "checks": [("count", "(1)", 1), ("absent", "(2)"), ("absent", "(3)")],
    },
    "book-kao-example": {"fonts": ["TeXGyrePagella-Regular"], "texts": []},
    "book-ilm-sample": {
        "fonts": ["LibertinusSerif-Regular", "LibertinusSerif-Bold"],
        "pages": 4,
        "starts": ["1. Getting started", "2. Writing the book"],
        "texts": ["Lecture Notes", "Definition 1.", "Theorem 1."],
    },
    "book-ilm-example": {"fonts": ["LibertinusSerif-Regular"], "texts": []},
    "book-lambda-sample": {
        "fonts": ["LibertinusSerif-Regular", "LibertinusSerif-Bold"],
        "pages": 4,
        "starts": ["Getting started", "Writing the book"],
        "texts": ["Functions, Briefly", "CHAPTER 1", "CHAPTER 2", "Theorem 1."],
    },
    "book-lambda-example": {"fonts": ["LibertinusSerif-Regular"], "texts": []},
    # Two columns with the title across both; tables "TABLE I" above, an
    # equation referred to by its number alone.
    "ieee-sample": {
        "fonts": ["TeXGyreTermes-Regular"],
        "pages": 1,
        "texts": ["TABLE I. Sizes of the text", "Equation (1) gives a column", "lists the sizes"],
        "checks": [("across", 1, "A Typesetting System for Everyone"),
                   ("column", 1, "Type the title, the authors", 0)],
    },
    # A full reference to an equation also shows the number alone.
    "ieee-sample-equation-ref": {
        "edits": [("Equation #ref(<width>, supplement: none);", "#ref(<width>);")],
        "fonts": ["TeXGyreTermes-Regular"],
        "texts": ["where the gutter g is 12 pt. (1) gives a column"],
    },
    # Figures "Fig. 1" below, the citations numbered in their order and the
    # references listed in it.
    "ieee-example": {
        "fonts": ["TeXGyreTermes-Regular"],
        "texts": ["TABLE I. Politeness of the robots", "Fig. 1. The three robots of the study.",
                  "Fig. 2. Requests for help", "TABLE I gives the scores and Fig. 2 the requests",
                  "The mean of (1) over a month", "skills[1]:", "errands [2];", "over the year[3].",
                  "References", "[1] B. Quill and E. Moss", "[2] A. Thornbury", "[3] I. Ferncastle"],
        "checks": [("across", 1, "Please and Thank You: Politeness"),
                   ("column", 1, "Household robots carry", 0), ("column", 1, "III. Results", 1)],
    },
    "nutshell-sample": {
        "fonts": ["FiraSans-Regular", "FiraSans-SemiBold"],
        "pages": 1,
        "texts": ["Rosa Marlowe", "WORK EXPERIENCE", "rosa@example.org"],
        # The footer: the web contact and the page of the pages.
        "on_page": {1: ["re:rosa\\.example\\.org 1/1$"]},
    },
    "nutshell-example": {
        "fonts": ["FiraSans-Regular", "FiraSans-SemiBold"],
        "pages": 1,
        "texts": ["WORK EXPERIENCE", "tidy@example.org"],
        "on_page": {1: ["re:tidy\\.example\\.org 1/1$"]},
    },
    # Problems "P1." and a reference to one "P1"; the faculty and the
    # department head every page.
    "fcfm-sample": {
        "fonts": [],
        "pages": 1,
        "on_page": {1: ["re:^Facultad de Ciencias Físicas y Matemáticas Departamento de Ciencias de la Computación"]},
        "texts": ["P1. Sumatorias", "P2. Recurrencias", "Use la fórmula de P1 para"],
    },
    "fcfm-example": {
        "fonts": [],
        "pages": 2,
        "on_page": {n: ["re:^Facultad de Ciencias Físicas y Matemáticas Departamento de Ciencias de la Computación"]
                    for n in (1, 2)},
        # The parts of a problem run on past its displayed equation.
        "texts": ["P1. La madriguera", "P3. Las cámaras", "Con los resultados de P1 y P2:",
                  "c) ¿Cuánto tarda un grano"],
    },
    # The department changed at the end of the sheet heads its first page too.
    "fcfm-example-department": {
        "append": '\n#department.update((name: "Departamento de Física", logo: none))\n',
        "fonts": [],
        "pages": 2,
        "on_page": {n: ["re:^Facultad de Ciencias Físicas y Matemáticas Departamento de Física"] for n in (1, 2)},
        "checks": [("absent", "Ciencias de la Computación")],
    },
    "fireside-sample": {
        "fonts": ["HankenGrotesk-Regular", "HankenGrotesk-Bold"],
        "pages": 1,
        "texts": ["Robin Hale", "Dear Ranger,", "Yours sincerely,"],
    },
    "fireside-example": {
        "fonts": ["HankenGrotesk-Regular", "HankenGrotesk-Bold"],
        "pages": 2,
        "texts": ["Dr. Wren Calloway", "Dear Sirs,", "Yours faithfully,"],
        # A letter longer than a page is set from the top.
        "checks": [("near_top", "Dr. Wren Calloway", 1, 80)],
    },
    "folklore-sample": {
        "fonts": ["EBGaramond-Regular", "EBGaramond-Italic"],
        "texts": ["The Lighthouse Keeper’s Daughter", "Contents"],
        "on_page": {3: ["re:^i The Storm"]},
    },
    "folklore-example": {
        "fonts": ["EBGaramond-Regular", "EBGaramond-Italic"],
        "pages": 7,
        # The first chapter after the title page starts on page 3; the page
        # before a chapter that would start on an even page is left blank.
        "on_page": {1: ["The Clockmaker of Vell"], 3: ["re:^i The Shop on the Bridge"],
                    4: ["re:^$"], 5: ["re:^ii The Stranger’s Clock"], 6: ["re:^$"],
                    7: ["re:^iii The Last Bridge"]},
        "texts": ["* * *", "begun in Chapter ii,"],
    },
    "recipe-sample": {
        "fonts": ["EBGaramond-Regular", "HankenGrotesk-Bold"],
        "pages": 1,
        "texts": ["Lemon drizzle cake", "INGREDIENTS", "METHOD", "225 g soft butter"],
    },
    "recipe-example": {
        "fonts": ["EBGaramond-Regular", "EBGaramond-Italic", "HankenGrotesk-Bold"],
        "texts": ["Sunday pancakes", "CHEF’S TIP"],
        # Seven ingredients in two columns: four and three.
        "checks": [("columns", 3, ["plain", "baking", "sugar", "eggs", "milk", "melted", "salt"], [4, 3])],
    },
    "recipe-scaling": {"fonts": [], "texts": []},
    # The sample in Spanish with its facts left empty: the labels in Spanish,
    # and no row of facts.
    "recipe-sample-es": {
        "edits": [('lang: "en"', 'lang: "es"'),
                  ('#Facts(serves: "8", prep: "20 min", cook: "45 min")', '#Facts(serves: "", prep: "", cook: "")')],
        "fonts": ["EBGaramond-Regular", "HankenGrotesk-Bold"],
        "texts": ["PREPARACIÓN", "CONSEJO", "INGREDIENTES"],
        "checks": [("absent", "PORCIONES"), ("absent", "COCCIÓN"), ("absent", "20 min")],
    },
}

problems = []


def fail(message):
    problems.append(message)


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def words_of(pdf):
    """Per page (1-based), the words with their boxes, in reading order."""
    html = run("pdftotext", "-bbox", str(pdf), "-").stdout
    pages = []
    for page in re.findall(r"<page[^>]*>(.*?)</page>", html, re.S):
        words = []
        for x0, y0, x1, y1, word in re.findall(
                r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(.*?)</word>',
                page):
            word = word.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"')
            words.append((float(x0), float(y0), float(x1), float(y1), word))
        pages.append(words)
    return pages


def page_widths(pdf):
    html = run("pdftotext", "-bbox", str(pdf), "-").stdout
    return [float(w) for w in re.findall(r'<page width="([0-9.]+)"', html)]


def text_of(words):
    return " ".join(w[4] for w in words)


def find_words(words, text):
    """The words of the first run that reads `text`, or None."""
    wanted = text.split()
    for i in range(len(words) - len(wanted) + 1):
        if [w[4] for w in words[i:i + len(wanted)]] == wanted:
            return words[i:i + len(wanted)]
    return None


def squeezed(text):
    return re.sub(r"\s+", "", text)


def page_with(pages, text):
    """The first page that reads `text`, spaces aside (pdftotext splits
    letter-spaced words)."""
    for n, words in enumerate(pages, 1):
        if squeezed(text) in squeezed(text_of(words)):
            return n
    return None


def matches(page_text, expected):
    if expected.startswith("re:"):
        return re.search(expected[3:], page_text) is not None
    return expected in page_text


def check_fonts(pdf, wanted):
    listed = run("pdffonts", str(pdf)).stdout.splitlines()[2:]
    names = []
    for line in listed:
        name = line.split()[0]
        names.append(re.sub(r"^[A-Z]{6}\+", "", name))
        if "Type 3" in line:
            fail(f"font {name} is of Type 3")
        fields = line.split()
        if fields[-5] != "yes":
            fail(f"font {name} is not embedded")
    if not listed:
        fail("no fonts listed")
    for family in wanted:
        if not any(n.startswith(family) for n in names):
            fail(f"no font {family} among {sorted(set(names))}")


def check_layout(pdf, pages, name, arguments):
    if name == "image_width":
        page, index, width = arguments
        listed = run("pdfimages", "-list", str(pdf)).stdout.splitlines()[2:]
        rows = [r.split() for r in listed if r.split() and r.split()[0] == str(page)]
        if index >= len(rows):
            fail(f"no image {index} on page {page}")
            return
        row = rows[index]
        shown = int(row[3]) / float(row[12]) * 72
        if abs(shown - width) > 0.5:
            fail(f"image {index} on page {page} is {shown:.2f}pt wide, not {width}pt")
    elif name == "same_page":
        first, second = (page_with(pages, t) for t in arguments)
        if first is None or first != second:
            fail(f"{arguments[0]!r} (page {first}) and {arguments[1]!r} (page {second}) are not on one page")
    elif name == "absent":
        for n, words in enumerate(pages, 1):
            if squeezed(arguments[0]) in squeezed(text_of(words)):
                fail(f"{arguments[0]!r} is on page {n}")
    elif name == "count":
        text, times = arguments
        found = sum(squeezed(text_of(words)).count(squeezed(text)) for words in pages)
        if found != times:
            fail(f"{text!r} is there {found} times, not {times}")
    elif name == "present":
        if page_with(pages, arguments[0]) is None:
            fail(f"{arguments[0]!r} is missing")
    elif name == "right_of":
        note, body = arguments
        n = next((n for n, words in enumerate(pages, 1) if find_words(words, note)), None)
        if n is None or not find_words(pages[n - 1], body):
            fail(f"{note!r} and {body!r} are not on one page")
            return
        words = pages[n - 1]
        note_left = find_words(words, note)[0][0]
        line = find_words(words, body)[0][1]
        body_right = max(w[2] for w in words if abs(w[1] - line) < 1)
        if note_left <= body_right:
            fail(f"{note!r} starts at {note_left:.1f}pt, inside the text column (to {body_right:.1f}pt)")
    elif name == "near_top":
        text, page, limit = arguments
        found = find_words(pages[page - 1], text) if page <= len(pages) else None
        if not found:
            fail(f"{text!r} is not on page {page}")
        elif found[0][1] > limit:
            fail(f"{text!r} starts {found[0][1]:.1f}pt down page {page}, below {limit}pt")
    elif name == "columns":
        page, names, counts = arguments
        words = pages[page - 1] if page <= len(pages) else []
        lefts = []
        for word in names:
            found = [w for w in words if w[4] == word]
            if not found:
                fail(f"no {word!r} on page {page}")
                return
            lefts.append(found[0][0])
        start = 0
        for count in counts:
            column = lefts[start:start + count]
            if max(column) - min(column) > 1:
                fail(f"{names[start:start + count]} do not share a column: {column}")
            start += count
        if counts[1:] and min(lefts[counts[0]:]) <= max(lefts[:counts[0]]):
            fail(f"the second column does not stand right of the first: {lefts}")
    elif name in ("across", "column"):
        # `across`: the text crosses the middle of the page; `column`: it
        # stands wholly left (0) or right (1) of it.
        page, text = arguments[:2]
        found = find_words(pages[page - 1], text) if page <= len(pages) else None
        if not found:
            fail(f"{text!r} is not on page {page}")
            return
        middle = page_widths(pdf)[page - 1] / 2
        left, right = min(w[0] for w in found), max(w[2] for w in found)
        if name == "across" and not left < middle < right:
            fail(f"{text!r} ({left:.1f}pt to {right:.1f}pt) does not cross the middle of page {page}")
        elif name == "column" and not (right < middle if arguments[2] == 0 else left > middle):
            side = "left" if arguments[2] == 0 else "right"
            fail(f"{text!r} ({left:.1f}pt to {right:.1f}pt) is not in the {side} column of page {page}")
    else:
        fail(f"no check named {name}")


def main():
    compile_program, source, media = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    name = sys.argv[4] if len(sys.argv) > 4 else source.stem
    expected = EXPECTED.get(name)
    if expected is None:
        print(f"FAIL: no expectations for {name}")
        return 1
    with tempfile.TemporaryDirectory() as out:
        pdf = Path(out) / f"{name}.pdf"
        if "edits" in expected:
            text = source.read_text(encoding="utf-8")
            for old, new in expected["edits"]:
                if old not in text:
                    print(f"FAIL: {name}: the source has no {old!r} to edit")
                    return 1
                text = text.replace(old, new)
        if "edits" in expected or "append" in expected:
            text = text if "edits" in expected else source.read_text(encoding="utf-8")
            text += expected.get("append", "")
            source = Path(out) / f"{name}.qrl"
            source.write_text(text, encoding="utf-8")
        files = []
        for item in sorted(media.iterdir()):
            if item.suffix in (".svg", ".jpg", ".bib"):
                files += ["--file", f"media/{item.name}={item}"]
        compiled = run(compile_program, str(source), "-o", str(pdf), *files)
        if compiled.returncode != 0:
            print(f"FAIL: {name} does not compile:\n{compiled.stderr}")
            return 1
        checked = run("qpdf", "--check", str(pdf))
        if checked.returncode != 0 or "warning" in checked.stdout.lower() + checked.stderr.lower():
            fail(f"qpdf --check:\n{checked.stdout}{checked.stderr}")
        check_fonts(pdf, expected.get("fonts", []))
        pages = words_of(pdf)
        if "pages" in expected and len(pages) != expected["pages"]:
            fail(f"{len(pages)} pages, not {expected['pages']}")
        for text in expected.get("texts", []):
            if page_with(pages, text) is None:
                fail(f"no text {text!r}")
        for page, texts in expected.get("on_page", {}).items():
            page_text = text_of(pages[page - 1]) if page <= len(pages) else None
            for text in texts:
                if page_text is None or not matches(page_text, text):
                    fail(f"page {page} has no {text!r}: {page_text!r}")
        for text in expected.get("starts", []):
            # Only a running head (one short line) may stand above it.
            if not any(text in " ".join(w[4] for w in words[:8 + len(text.split())]) for words in pages):
                fail(f"no page begins with {text!r}")
        for check in expected.get("checks", []):
            check_layout(pdf, pages, check[0], check[1:])
    for problem in problems:
        print(f"FAIL: {name}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
