#!/usr/bin/env python3
"""Draw the zant-test program icon: a closed red hardcover book.

The two sizes are drawn by hand as character grids (one character per
pixel, see PALETTE) and written as 4-bit palette PNGs with a transparent
background.  Only the standard library is used, and the output is
byte-for-byte reproducible.

    python3 make_icon.py              # writes zant-test-32.png, zant-test-16.png
    python3 make_icon.py --preview D  # also writes 8x enlarged copies into D
"""

import os
import struct
import sys
import zlib

# (key, (red, green, blue, alpha)); the index in the PNG is the position.
# A 4-bit palette PNG holds at most 16 entries.
PALETTE = [
    ('.', (0, 0, 0, 0)),           # transparent background
    ('K', (43, 8, 8, 255)),        # outline
    ('k', (92, 24, 20, 255)),      # soft outline (rounded corners)
    ('S', (110, 14, 14, 255)),     # spine, dark red
    ('s', (150, 32, 26, 255)),     # spine highlight
    ('B', (134, 20, 16, 255)),     # back cover edge
    ('D', (160, 24, 18, 255)),     # cover shadow
    ('R', (200, 38, 30, 255)),     # cover red
    ('H', (230, 80, 62, 255)),     # cover highlight
    ('P', (246, 238, 214, 255)),   # page edges, light
    ('q', (226, 214, 182, 255)),   # page edges, shaded
    ('p', (200, 186, 150, 255)),   # lines between pages
    ('g', (166, 118, 26, 255)),    # gold, dark
    ('G', (224, 176, 44, 255)),    # gold
    ('Y', (251, 228, 138, 255)),   # gold, light
]

BOOK_32 = """
................................
..kKKKKKKKKKKKKKKKKKKKKK........
..KSsSSDHHHHHHHHHHHHHHHKK.......
..KSsSSDHRRRRRRRRRRRRRDKPKK.....
..KGYGGDHRRRRRRRRRRRRRDKPpPKK...
..KggggDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRYYYYYYYYYYgRDKPpPBK...
..KSsSSDHRGGGGGGGGGGgRDKPpPBK...
..KSsSSDHRGGSSSSSSSGgRDKPpPBK...
..KSsSSDHRGGGGGGGGGGgRDKPpPBK...
..KSsSSDHRGGSSSSSGGGgRDKPpPBK...
..KSsSSDHRgggggggggggRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KGYGGDHRRRRRRRRRRRRRDKPpPBK...
..KggggDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDHRRRRRRRRRRRRRDKPpPBK...
..KSsSSDDDDDDDDDDDDDDDDKPpPBK...
..kKKKKKKKKKKKKKKKKKKKKKPpPBK...
...KPPPPPPPPPPPPPPPPPPPPPpPBK...
....KqqqqqqqqqqqqqqqqqqqqqPBK...
.....KBBBBBBBBBBBBBBBBBBBBBBK...
......KKKKKKKKKKKKKKKKKKKKKK....
................................
"""

BOOK_16 = """
................
.kKKKKKKKKKK....
.KsSHHHHHHHKK...
.KYGHRRRRRDKPK..
.KsSHYYYYgDKPpK.
.KsSHGSSSgDKPpK.
.KsSHgggggDKPpK.
.KsSHRRRRRDKPpK.
.KsSHRRRRRDKPpK.
.KsSHRRRRRDKPpK.
.KYGHRRRRRDKPpK.
.KsSDDDDDDDKPpK.
.kKKKKKKKKKKPpK.
..KqqqqqqqqqqpK.
...kKKKKKKKKKKK.
................
"""


def parse(art, size):
    rows = art.strip('\n').split('\n')
    keys = [key for key, _ in PALETTE]
    if len(rows) != size or any(len(r) != size for r in rows):
        raise ValueError('grid for %d px is not %d x %d' % (size, size, size))
    return [[keys.index(ch) for ch in row] for row in rows]


def chunk(kind, data):
    body = kind + data
    return (struct.pack('>I', len(data)) + body
            + struct.pack('>I', zlib.crc32(body) & 0xffffffff))


def png(pixels):
    """Encode rows of palette indices as a colour type 3, 4-bit PNG."""
    height, width = len(pixels), len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        padded = row + [0] * (len(row) % 2)
        for hi, lo in zip(padded[0::2], padded[1::2]):
            raw.append(hi << 4 | lo)
    colours = [rgba for _, rgba in PALETTE]
    plte = b''.join(bytes(c[:3]) for c in colours)
    alphas = [c[3] for c in colours]
    while alphas and alphas[-1] == 255:  # trailing opaque entries may go
        alphas.pop()
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 4, 3, 0, 0, 0))
            + chunk(b'PLTE', plte)
            + chunk(b'tRNS', bytes(alphas))
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9))
            + chunk(b'IEND', b''))


def enlarge(pixels, factor):
    return [[p for p in row for _ in range(factor)]
            for row in pixels for _ in range(factor)]


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    preview = argv[argv.index('--preview') + 1] if '--preview' in argv else None
    for size, art in ((32, BOOK_32), (16, BOOK_16)):
        pixels = parse(art, size)
        write(os.path.join(here, 'zant-test-%d.png' % size), png(pixels))
        if preview:
            write(os.path.join(preview, 'zant-test-%d-x8.png' % size),
                  png(enlarge(pixels, 8)))


if __name__ == '__main__':
    main(sys.argv[1:])
