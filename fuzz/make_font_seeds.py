#!/usr/bin/env python3
"""Writes the seed corpus of the font fuzz target: tiny TrueType files made
from nothing (no third-party font data), one plain, one with a MATH table,
one with colour layers (COLR/CPAL) and a collection of two faces.

    fuzz/make_font_seeds.py fuzz/corpus/font
"""
import struct
import sys
from pathlib import Path


def be16(*values):
    return b"".join(struct.pack(">h" if v < 0 else ">H", v) for v in values)


def utf16(text):
    return text.encode("utf-16-be")


def glyph(points, end_points):
    """A simple glyph: points as (x, y, on_curve), absolute."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    out = be16(len(end_points), min(xs), min(ys), max(xs), max(ys))
    out += be16(*end_points) + be16(0)  # no instructions
    out += bytes(1 if on else 0 for _, _, on in points)
    px = py = 0
    for x, _, _ in points:
        out += be16(x - px)
        px = x
    for _, y, _ in points:
        out += be16(y - py)
        py = y
    return out + (b"\0" if len(out) % 2 else b"")


def name_table(family):
    names = [(1, family), (2, "Regular"), (4, family + " Regular"), (6, family + "-Regular")]
    strings = b""
    records = b""
    for name_id, text in names:
        data = utf16(text)
        records += be16(3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    return be16(0, len(names), 6 + 12 * len(names)) + records + strings


def os2_table():
    out = be16(4, 500, 400, 5, 0)
    out += be16(650, 600, 0, 75, 650, 600, 0, 350, 50, 250, 0)  # sub/superscript, strikeout, class
    out += bytes(10) + bytes(16) + b"NONE"  # panose, unicode ranges, vendor
    out += be16(0x40, 0x41, 0x42, 800, -200, 0, 800, 200)
    out += bytes(8) + be16(500, 700, 0, 32, 0)
    return out


def math_table():
    constants = be16(70, 50, 1300, 1300)
    constants += b"".join(be16(40 + i, 0) for i in range(51))
    constants += be16(60)
    glyph_info = be16(0, 0, 0, 0)
    variants = be16(20, 0, 0, 0, 0)
    header = 10
    return (struct.pack(">I", 0x00010000)
            + be16(header, header + len(constants), header + len(constants) + len(glyph_info))
            + constants + glyph_info + variants)


def colour_tables():
    colr = be16(0, 1, 0) + struct.pack(">I", 14) + struct.pack(">I", 20) + be16(1)
    colr += be16(1, 0, 1)  # base glyph 1: one layer from index 0
    colr += be16(2, 0)  # the layer: glyph 2 in palette entry 0
    cpal = be16(0, 1, 1, 1) + struct.pack(">I", 14) + be16(0) + bytes([0x20, 0x40, 0xC0, 0xFF])
    return {b"COLR": colr, b"CPAL": cpal}


def font(family, extra=None):
    glyphs = [b"",
              glyph([(50, 0, True), (300, 700, True), (550, 0, True)], [2]),
              glyph([(50, 0, True), (50, 700, True), (300, 900, False), (550, 700, True),
                     (550, 0, True)], [4])]
    loca = [0]
    for g in glyphs:
        loca.append(loca[-1] + len(g))
    tables = {
        b"head": struct.pack(">IIIIHH", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000)
        + bytes(16) + be16(0, -200, 600, 900, 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">I", 0x00010000) + be16(800, -200, 0, 600, 0, 0, 550, 1, 0, 0)
        + bytes(8) + be16(0, 3),
        b"maxp": struct.pack(">I", 0x00010000) + be16(3, 5, 1, 0, 0, 2) + bytes(16),
        b"hmtx": be16(600, 0, 600, 50, 600, 50),
        b"cmap": be16(0, 1, 3, 1) + struct.pack(">I", 12)
        + be16(4, 32, 0, 4, 4, 1, 0, 0x42, 0xFFFF, 0, 0x41, 0xFFFF, -64, 1, 0, 0),
        b"loca": be16(*[o // 2 for o in loca]),
        b"glyf": b"".join(glyphs),
        b"post": struct.pack(">I", 0x00030000) + bytes(4) + be16(-100, 50) + bytes(20),
        b"name": name_table(family),
        b"OS/2": os2_table(),
    }
    tables.update(extra or {})
    return tables


def sfnt(tables, base=0):
    tags = sorted(tables)
    count = len(tags)
    power = 1
    while power * 2 <= count:
        power *= 2
    out = struct.pack(">IHHHH", 0x00010000, count, power * 16, power.bit_length() - 1,
                      count * 16 - power * 16)
    data = b""
    at = base + 12 + 16 * count
    for tag in tags:
        body = tables[tag]
        padded = body + bytes(-len(body) % 4)
        checksum = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
        out += tag + struct.pack(">III", checksum, at + len(data), len(body))
        data += padded
    return out + data


def collection(faces):
    header = 12 + 4 * len(faces)
    out = b""
    offsets = []
    for tables in faces:
        offsets.append(header + len(out))
        out += sfnt(tables, header + len(out))
    return (b"ttcf" + struct.pack(">II", 0x00010000, len(faces))
            + b"".join(struct.pack(">I", o) for o in offsets) + out)


def main():
    target = Path(sys.argv[1])
    target.mkdir(parents=True, exist_ok=True)
    (target / "plain.ttf").write_bytes(sfnt(font("Seed")))
    (target / "math.ttf").write_bytes(sfnt(font("Seed Math", {b"MATH": math_table()})))
    (target / "colour.ttf").write_bytes(sfnt(font("Seed Colour", colour_tables())))
    (target / "collection.ttc").write_bytes(
        collection([font("Seed"), font("Seed Math", {b"MATH": math_table()})]))


if __name__ == "__main__":
    main()
