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


def zero_pngs(width, height, count):
    """`count` RGBA PNGs of zeros, all of these dimensions and each with
    other bytes (a comment of its own), their pixels compressed once."""
    stream = zlib.compressobj()
    row = b'\0' * (1 + width * 4)
    pixels = b''.join(stream.compress(row) for _ in range(height)) + stream.flush()
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return [b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'tEXt', b'Comment\0copy %d' % i) +
            chunk(b'IDAT', pixels) + chunk(b'IEND', b'') for i in range(count)]


def svg(images):
    body = ''.join(f'<image width="10" height="10" href="data:image/png;base64,'
                   f'{base64.b64encode(image).decode()}"/>' for image in images)
    return f'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">{body}</svg>'


def fan_out_pdf(levels, fanout):
    """One page calling a form `fanout` times, each form calling the one
    below it as often, down to a form that strokes a line."""
    def stream(entries, content):
        return b'<< %s /Length %d >>\nstream\n%s\nendstream' % (entries, len(content), content)
    calls = b' '.join([b'/X Do'] * fanout)
    form = b'/Type /XObject /Subtype /Form /BBox [0 0 100 100]'
    objects = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>', b'']
    for level in range(levels):
        if level == 0:
            objects.append(stream(form, b'0 0 m 10 10 l S'))
        else:
            objects.append(stream(form + b' /Resources << /XObject << /X %d 0 R >> >>' % len(objects), calls))
    top = len(objects)
    objects.append(stream(b'', calls))
    objects[2] = (b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents %d 0 R '
                  b'/Resources << /XObject << /X %d 0 R >> >> >>' % (len(objects), top))
    out = b'%PDF-1.4\n'
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n%s\nendobj\n' % (number, body)
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    out += b''.join(b'%010d 00000 n \n' % offset for offset in offsets)
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    return out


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
    # Eight distinct images of 512 MiB of pixels each, each within the limit
    # for one image.
    for number, image in enumerate(zero_pngs(16384, 8192, 8)):
        with open(f'{folder}/large-{number}.png', 'wb') as out:
            out.write(image)
    # Ten calls over twelve levels of forms: 10^12 drawings once expanded.
    with open(f'{folder}/pdf-form-fan-out.pdf', 'wb') as out:
        out.write(fan_out_pdf(12, 10))


if __name__ == '__main__':
    main(sys.argv[1])
