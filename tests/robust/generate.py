#!/usr/bin/env python3
"""Writes the large inputs of the documents here into the folder given."""
import base64
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png(width, height, rows=None):
    """An RGBA PNG of zeros; only its first `rows` rows are stored when given."""
    raw = (b'\0' * (1 + width * 4)) * (height if rows is None else rows)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw)) +
            chunk(b'IEND', b''))


def svg(images):
    body = ''.join(f'<image width="10" height="10" href="data:image/png;base64,'
                   f'{base64.b64encode(image).decode()}"/>' for image in images)
    return f'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">{body}</svg>'


def main(folder):
    files = {
        # The header asks for 30,000 × 30,000 pixels.
        'svg-huge-png.svg': svg([png(30000, 30000, rows=4)]),
        # Three images of 256 MB each as surfaces, fine one by one.
        'svg-many-png.svg': svg([png(8000, 8000)] * 3),
    }
    for name, text in files.items():
        with open(f'{folder}/{name}', 'w') as out:
            out.write(text)


if __name__ == '__main__':
    main(sys.argv[1])
