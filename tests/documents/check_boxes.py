#!/usr/bin/env python3
"""Checks boxes.qrl: the words from `pdftotext -bbox-layout` and the pixels of
a 72 dpi `pdftoppm` rendering (one pixel a point; page 10cm x 8cm, 1cm margins).

  check_boxes.py BOXES.html BOXES.ppm
"""
import re
import sys

CM = 72 / 2.54
RIGHT = 9 * CM  # the right margin


def words(path):
    text = open(path, encoding="utf-8").read()
    out = []
    for x0, y0, x1, y1, w in re.findall(
            r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>',
            text):
        out.append((w, float(x0), float(y0), float(x1), float(y1)))
    return out


def read_ppm(path):
    data = open(path, "rb").read()
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(fields.group(1)), int(fields.group(2))
    pixels = data[fields.end():]

    def at(x, y):
        i = 3 * (int(y) * width + int(x))
        return tuple(pixels[i:i + 3])
    return at


def main():
    problems = []
    found = words(sys.argv[1])
    by_word = {}
    for w in found:
        by_word.setdefault(w[0], []).append(w)

    # The fractional box takes the whole free space: "42" ends at the margin.
    if "42" not in by_word or "Total" not in by_word:
        problems.append("Total or 42 is missing")
    else:
        total, number = by_word["Total"][0], by_word["42"][0]
        if abs(total[1] - CM) > 0.5:
            problems.append(f"Total starts at {total[1]:.2f}, not at the left margin")
        if abs(number[3] - RIGHT) > 0.5:
            problems.append(f"42 ends at {number[3]:.2f}, not at the right margin {RIGHT:.2f}")
        if abs(number[2] - total[2]) > 0.5:
            problems.append("Total and 42 are not on one line")

    # The boxed word sits in the first line of a justified paragraph, on
    # the line's baseline, and the line still reaches the right margin.
    if "boxed" not in by_word or "Some" not in by_word:
        problems.append("the boxed word or its paragraph is missing")
    else:
        boxed, some = by_word["boxed"][0], by_word["Some"][0]
        line = [w for w in found if abs(w[4] - some[4]) < 1.5]
        if boxed not in line:
            problems.append("the boxed word is not on the paragraph's first line")
        elif abs(max(w[3] for w in line) - RIGHT) > 0.5:
            problems.append("the first line with the box is not justified to the margin")
        at = read_ppm(sys.argv[2])
        # The yellow fill shows beside the word's glyphs (inset 2pt), the
        # text around stays on white.
        yellow = at(boxed[1] - 1, (boxed[2] + boxed[4]) / 2)
        if not (yellow[0] > 200 and yellow[1] > 180 and yellow[2] < 120):
            problems.append(f"no yellow fill beside the boxed word: {yellow}")
        before = by_word["before"][0] if "before" in by_word else None
        if before and at(before[3] + 1, (before[2] + before[4]) / 2) != (255, 255, 255):
            problems.append("the fill reaches past the box")

    # The 2cm x 1cm box clips its 4cm body to its rounded outline: blue in
    # the middle, white in the corners, nothing blue below or beside it.
    at = read_ppm(sys.argv[2])
    blue = [(x, y) for x in range(0, int(10 * CM)) for y in range(int(2 * CM), int(8 * CM))
            if at(x, y)[2] > 150 and at(x, y)[0] < 100]
    if not blue:
        problems.append("the clipped blue box is not drawn")
    else:
        x0 = min(x for x, _ in blue)
        y0 = min(y for _, y in blue)
        x1 = max(x for x, _ in blue)
        y1 = max(y for _, y in blue)
        if abs(x0 - CM) > 2.5 or abs((x1 - x0) - 2 * CM) > 3 or abs((y1 - y0) - CM) > 3:
            problems.append(f"the blue area spans ({x0},{y0})-({x1},{y1}), not 2cm x 1cm")
        centre = at((x0 + x1) / 2, (y0 + y1) / 2)
        if not (centre[2] > 150 and centre[0] < 100):
            problems.append(f"the centre is not blue: {centre}")
        for corner in [(x0, y0), (x1, y0), (x0, y1), (x1, y1)]:
            if at(*corner)[0] < 200 or at(*corner)[1] < 200:
                problems.append(f"the corner {corner} is not rounded off: {at(*corner)}")

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
