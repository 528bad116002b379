#!/usr/bin/env python3
"""screen-advisor --svg drawn by a real renderer, rsvg-convert.

Usage: advisor_svg_test.py ADVISOR FOLDER...

Runs the advisor with --svg and --json on the screen of each folder, and on
the first with --try too (the longest title), checks that the picture is
well-formed SVG with a size and a view box and that each pass symbol
stands out from its cell's fill (a contrast of at least 4.5 to 1), has
rsvg-convert draw it into a PNG, and checks the pixels: the costliest cell
(by the JSON charges) is filled with the hottest colour of the legend, a
cell that yields no bit is white, every cell's fill is where its rectangle
says, and the title ends within the grid's width.
Exits 77, which CTest counts as skipped, when rsvg-convert is missing.
Standard library only: the PNG is decoded here.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

SKIPPED = 77
SVG = '{http://www.w3.org/2000/svg}'


def decode_png(data):
    """The pixels of an 8-bit RGB or RGBA PNG, as rows of (r, g, b) tuples."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    offset, chunks = 8, []
    while offset < len(data):
        length, kind = struct.unpack('>I4s', data[offset:offset + 8])
        chunks.append((kind, data[offset + 8:offset + 8 + length]))
        offset += 12 + length
    header = dict(chunks)[b'IHDR']
    width, height, depth, color_type = struct.unpack('>IIBB', header[:10])
    assert depth == 8 and color_type in (2, 6), 'PNG of depth %d, type %d' % (depth, color_type)
    channels = 3 if color_type == 2 else 4
    raw = zlib.decompress(b''.join(body for kind, body in chunks if kind == b'IDAT'))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + predictor) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def rgb(fill):
    return tuple(int(fill[i:i + 2], 16) for i in (1, 3, 5))


def contrast(fill, ink):
    """The contrast ratio of two colours, as WCAG 2 defines it."""
    def luminance(colour):
        linear = [c / 255 / 12.92 if c <= 10 else ((c / 255 + 0.055) / 1.055) ** 2.4
                  for c in rgb(colour)]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    light, dark = sorted((luminance(fill), luminance(ink)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def check(advisor, renderer, sample, *options):
    with tempfile.TemporaryDirectory() as work:
        for file in ('colors.bin', 'screen.bin'):
            shutil.copy(os.path.join(sample, file), work)
        svg = subprocess.run([advisor, '--svg', *options], cwd=work, capture_output=True,
                             check=True, timeout=60).stdout
        advice = json.loads(subprocess.run([advisor, '--json', *options], cwd=work,
                                           capture_output=True, check=True, timeout=60).stdout)
        root = ElementTree.fromstring(svg)
        assert root.tag == SVG + 'svg', root.tag
        width, height = int(root.get('width')), int(root.get('height'))
        assert root.get('viewBox') == '0 0 %d %d' % (width, height), root.get('viewBox')
        assert root.find(SVG + 'title').text.startswith('rle3: %d bits' % advice['rle3_bits'])
        grid = root.find(SVG + 'g')
        cells = grid.findall(SVG + 'rect')
        assert len(cells) == 1000, len(cells)
        legend = root.findall(SVG + 'g')[-1].findall(SVG + 'rect')
        # The scale runs from white (no bit) to the hottest, ever darker.
        scale = [rgb(rect.get('fill')) for rect in legend]
        hottest = legend[-1].get('fill')
        lightness = [0.2126 * r + 0.7152 * g + 0.0722 * b for r, g, b in scale]
        if lightness != sorted(lightness, reverse=True) or len(set(lightness)) != len(scale):
            return ['the legend does not run from light to dark: %r' % scale]
        side = int(cells[0].get('width'))
        left, top = int(cells[0].get('x')), int(cells[0].get('y'))
        for symbol in root.findall(SVG + 'g')[1].findall(SVG + 'text'):
            column = (int(symbol.get('x')) - left) // side
            row = (int(symbol.get('y')) - top) // side
            fill = cells[row * 40 + column].get('fill')
            if contrast(fill, symbol.get('fill')) < 4.5:
                return ['%r in cell %d: ink %s on %s' % (symbol.text, row * 40 + column,
                                                         symbol.get('fill'), fill)]

        path = os.path.join(work, 'map.svg')
        with open(path, 'wb') as f:
            f.write(svg)
        png = subprocess.run([renderer, path], capture_output=True, check=True,
                             timeout=60).stdout
    png_width, png_height, pixels = decode_png(png)
    assert (png_width, png_height) == (width, height), (png_width, png_height)

    charges = [c for row in advice['charges'] for c in row]
    costliest = max(range(1000), key=lambda i: charges[i])

    def pixel(cell):
        # Near the top left corner, clear of the grid lines and the symbol.
        rect = cells[cell]
        return pixels[int(rect.get('y')) + 4][int(rect.get('x')) + 4]

    problems = []
    if charges[costliest] == 0:
        pass  # an empty stream: no cell is charged, and all are white (below)
    elif pixel(costliest) != rgb(hottest):
        problems.append('the costliest cell, %d, is drawn %r, not the hottest %s'
                        % (costliest, pixel(costliest), hottest))
    for cell in range(1000):
        if pixel(cell) != rgb(cells[cell].get('fill')):
            problems.append('cell %d is drawn %r, not %s' % (cell, pixel(cell),
                                                             cells[cell].get('fill')))
            break
    # Right of the grid and above its top line, nothing but the background.
    right = left + 40 * side
    if any(pixel != (255, 255, 255) for line in pixels[:top - 1] for pixel in line[right + 1:]):
        problems.append('the title runs past the grid: %s'
                        % root.find(SVG + 'title').text)
    blank = [i for i in range(1000) if charges[i] == 0]
    if blank and pixel(blank[0]) != (255, 255, 255):
        problems.append('cell %d yields no bit but is drawn %r' % (blank[0], pixel(blank[0])))
    return problems


def main(advisor, *folders):
    renderer = shutil.which('rsvg-convert')
    if renderer is None:
        print('rsvg-convert not found (Debian: librsvg2-bin): the SVG is not drawn')
        return SKIPPED
    failed = 0
    runs = [(folder,) for folder in folders] + [(folders[0], '--try', '14=6,1=2,2=1')]
    for run in runs:
        problems = check(advisor, renderer, *run)
        print('%-4s %s' % ('ok' if not problems else 'FAIL', ' '.join(run)))
        for problem in problems:
            print('     ' + problem)
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
