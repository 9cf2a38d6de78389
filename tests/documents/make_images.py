#!/usr/bin/env python3
"""Writes the images of images.qrl into a folder: an RGBA PNG (left half
opaque red, right half transparent), a blue JPEG, a JPEG whose stored top
rows are red with Exif orientation 6, and an SVG with a green square and a
word of text. JPEGs come from cjpeg.
    make_images.py DIR"""
import os
import struct
import subprocess
import sys
import zlib

out = sys.argv[1]


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png_rgba(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def jpeg(width, height, pixel):
    ppm = b"P6\n%d %d\n255\n" % (width, height)
    ppm += b"".join(bytes(pixel(x, y)) for y in range(height) for x in range(width))
    return subprocess.run(["cjpeg", "-quality", "95"], input=ppm, capture_output=True, check=True).stdout


def with_orientation(data, orientation):
    # A big-endian TIFF with one entry in IFD 0, spliced in after SOI.
    tiff = b"MM\0\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
    tiff += struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + b"\0\0\0\0"
    body = b"Exif\0\0" + tiff
    return data[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + data[2:]


write("alpha.png", png_rgba(8, 8, lambda x, y: (255, 0, 0, 255) if x < 4 else (0, 0, 255, 0)))
write("photo.jpg", jpeg(16, 16, lambda x, y: (0, 0, 255)))
# 80 by 60 stored, shown 60 by 80: the stored top rows are red.
write("turned.jpg", with_orientation(jpeg(80, 60, lambda x, y: (255, 0, 0) if y < 15 else (0, 0, 0)), 6))
write("drawing.svg", b"""<svg xmlns="http://www.w3.org/2000/svg" width="80" height="40">
<rect x="0" y="0" width="40" height="40" fill="#00ff00"/>
<text x="42" y="25" font-size="12" font-family="DejaVu Sans">Vector</text>
</svg>
""")
