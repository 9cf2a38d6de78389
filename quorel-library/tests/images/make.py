#!/usr/bin/env python3
"""Writes the tiny image files of the `--image-info` tests into this folder.

JPEGs come from cjpeg (libjpeg-turbo-progs) with Exif segments spliced in;
PNGs and GIFs are written byte by byte."""
import os
import struct
import subprocess
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, rows, before=(), after=(), claim=None):
    w, h = claim or (width, height)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    for c in before:
        out += c
    out += chunk(b"IDAT", zlib.compress(rows))
    for c in after:
        out += c
    return out + chunk(b"IEND", b"")


def rgba_rows(width, height, rgba):
    return b"".join(b"\0" + bytes(rgba) * width for _ in range(height))


def phys(ppm):
    return chunk(b"pHYs", struct.pack(">IIB", ppm, ppm, 1))


def exif(entries):
    """Big-endian TIFF with IFD 0: (tag, type, value bytes)."""
    count = len(entries)
    extra_at = 8 + 2 + 12 * count + 4
    ifd, extra = struct.pack(">H", count), b""
    for tag, kind, value in entries:
        ifd += struct.pack(">HHI", tag, kind, 1)
        if len(value) <= 4:
            ifd += value.ljust(4, b"\0")
        else:
            ifd += struct.pack(">I", extra_at + len(extra))
            extra += value
    tiff = b"MM\0\x2a" + struct.pack(">I", 8) + ifd + b"\0\0\0\0" + extra
    body = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


def short(tag, v):
    return (tag, 3, struct.pack(">H", v))


def rational(tag, n, d):
    return (tag, 5, struct.pack(">II", n, d))


def jpeg(width, height, density=None, segment=b""):
    ppm = b"P6 %d %d 255\n" % (width, height)
    ppm += b"".join((b"\xff\0\0" if x < width // 2 else b"\0\0\xff") for _ in range(height) for x in range(width))
    args = ["cjpeg", "-quality", "90"]
    data = subprocess.run(args, input=ppm, capture_output=True, check=True).stdout
    if density:
        units, x, y = density
        # The JFIF APP0 segment right after SOI: units at 13, densities at 14 and 16.
        data = data[:13] + bytes([units]) + struct.pack(">HH", x, y) + data[18:]
    # Exif (APP1) after the JFIF segment (APP0, 18 bytes from offset 2).
    end = 4 + struct.unpack(">H", data[4:6])[0]
    return data[:end] + segment + data[end:]


def gif(width, height, frames):
    """Frames of (left, top, w, h, indices, transparent); palette red, green, blue, white.
    Codes stay 3 bits wide: a clear code before every pair of literals."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0)
    out += bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])
    for left, top, w, h, indices, transparent in frames:
        flags = 1 if transparent is not None else 0
        out += b"\x21\xf9\x04" + bytes([flags]) + struct.pack("<H", 10) + bytes([transparent or 0]) + b"\0"
        out += b"\x2c" + struct.pack("<HHHHB", left, top, w, h, 0)
        codes = []
        for i, v in enumerate(indices):
            if i % 2 == 0:
                codes.append(4)
            codes.append(v)
        codes.append(5)
        bits, n, stream = 0, 0, bytearray()
        for c in codes:
            bits |= c << n
            n += 3
            while n >= 8:
                stream.append(bits & 0xFF)
                bits >>= 8
                n -= 8
        if n:
            stream.append(bits & 0xFF)
        out += b"\x02"
        for at in range(0, len(stream), 255):
            part = stream[at:at + 255]
            out += bytes([len(part)]) + part
        out += b"\0"
    return out + b"\x3b"


def main():
    two = rgba_rows(2, 2, (10, 20, 30, 255))
    write("png-named.jpg", png(2, 2, two))
    write("phys-before.png", png(2, 2, two, before=[phys(2835)]))
    write("phys-after.png", png(2, 2, two, after=[phys(2835)]))
    write("huge-header.png", png(1, 1, rgba_rows(1, 1, (0, 0, 0, 0)), claim=(30000, 30000)))
    write("bitmap.bin", b"BM" + struct.pack("<IHHI", 58, 0, 0, 54) + bytes(50))
    write("raw11.bin", bytes(range(11)))
    write("turned6.jpg", jpeg(100, 50, segment=exif([short(0x0112, 6)])))
    write("turned1.jpg", jpeg(100, 50, segment=exif([short(0x0112, 1)])))
    write("exif300.jpg", jpeg(16, 16, density=(1, 72, 72), segment=exif([rational(0x011A, 300, 1), rational(0x011B, 150, 1)])))
    write("exif0.jpg", jpeg(16, 16, density=(1, 72, 72), segment=exif([rational(0x011A, 0, 1)])))
    write("jfif-cm.jpg", jpeg(16, 16, density=(2, 100, 120)))
    write("animated.gif", gif(3, 2, [(1, 1, 2, 1, [1, 2], 2), (0, 0, 3, 2, [3] * 6, None)]))


main()
