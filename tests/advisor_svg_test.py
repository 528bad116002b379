#!/usr/bin/env python3
"""screen-advisor --svg drawn by a real renderer, rsvg-convert.

Usage: advisor_svg_test.py ADVISOR FOLDER...

Runs the advisor with --svg and --json on the screen of each folder, and on
the first with --try (the longest title) and --scale too, and checks that
the picture is well-formed SVG with a size and a view box; that each
cell's charge (data-charge, the JSON's) lies within the bounds that its
swatch's label prints, the labels distinct and the title's highest no more
than the truth; that each cell's tooltip names it, its colour and its
charge; the rulers, the notes, and each cell's colour value standing out
from its fill (a contrast of at least 4.5 to 1). It has rsvg-convert draw
the picture into a PNG and checks the pixels: the costliest cell is filled
with the hottest colour, a cell that yields no bit is white, every cell's
fill is where its rectangle says, and the title ends within the grid's
width. Last, --scale fills equal charges alike on two screens.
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


def svg_and_json(advisor, work, *options):
    svg = subprocess.run([advisor, '--svg', *options], cwd=work, capture_output=True,
                         check=True, timeout=60).stdout
    json_options = list(options)
    if '--scale' in json_options:  # --scale and its value, the SVG's alone
        at = json_options.index('--scale')
        del json_options[at:at + 2]
    advice = json.loads(subprocess.run([advisor, '--json', *json_options], cwd=work,
                                       capture_output=True, check=True, timeout=60).stdout)
    return svg, advice


def legend_of(root):
    """The legend's swatches: (fill, low, high), the charges each holds."""
    texts = {t.get('data-step'): t.text for t in root.iter(SVG + 'text')
             if t.get('data-step') is not None}
    rects = root.findall(SVG + 'g')[-2].findall(SVG + 'rect')
    swatches = []
    low = 0.0
    for step, rect in enumerate(rects[1:]):
        label = texts[str(step)]
        if label.startswith('\u2264 '):
            high = float(label[2:])
        else:
            assert label.startswith('> '), label
            high = float('inf')
            assert float(label[2:]) == low, (label, low)
        swatches.append((rect.get('fill'), low, high))
        low = high
    return rects[0].get('fill'), texts['-1'], swatches


def cells_of(root):
    return [rect for rect in root.iter(SVG + 'rect') if rect.get('data-cell') is not None]


def check(advisor, renderer, sample, *options):
    with tempfile.TemporaryDirectory() as work:
        for file in ('colors.bin', 'screen.bin'):
            shutil.copy(os.path.join(sample, file), work)
        with open(os.path.join(sample, 'colors.bin'), 'rb') as f:
            colors = f.read()[:1000].ljust(1000, b'\0')
        svg, advice = svg_and_json(advisor, work, *options)
        root = ElementTree.fromstring(svg)
        assert root.tag == SVG + 'svg', root.tag
        width, height = int(root.get('width')), int(root.get('height'))
        assert root.get('viewBox') == '0 0 %d %d' % (width, height), root.get('viewBox')
        title = root.find(SVG + 'title').text
        assert title.startswith('rle3: %d bits' % advice['rle3_bits']), title
        charges = [c for row in advice['charges'] for c in row]
        problems = []
        # The title's highest is never more than the truth.
        highest = float(title.split('the highest ')[1].split(' ')[0])
        if highest > max(charges):
            problems.append('the title says the highest is %s, more than %r'
                            % (highest, max(charges)))

        cells = cells_of(root)
        assert [int(c.get('data-cell')) for c in cells] == list(range(1000))
        no_bit, no_bit_label, swatches = legend_of(root)
        labels = [no_bit_label] + ['%r..%r' % (low, high) for _, low, high in swatches]
        if len(set(labels)) != len(labels):
            problems.append('legend labels not distinct: %r' % labels)
        # The scale runs from white (no bit) to the hottest, ever darker.
        scale = [rgb(no_bit)] + [rgb(fill) for fill, _, _ in swatches]
        lightness = [0.2126 * r + 0.7152 * g + 0.0722 * b for r, g, b in scale]
        if lightness != sorted(lightness, reverse=True) or len(set(lightness)) != len(scale):
            return ['the legend does not run from light to dark: %r' % scale]
        hottest = swatches[-1][0]
        for i, rect in enumerate(cells):
            charge = charges[i]
            if float(rect.get('data-charge')) != charge:
                problems.append('cell %d: data-charge %s, JSON %r'
                                % (i, rect.get('data-charge'), charge))
                break
            fill = rect.get('fill')
            inside = [(low, high) for f, low, high in swatches if f == fill]
            if fill != no_bit and not (inside and inside[0][0] < charge <= inside[0][1]):
                problems.append('cell %d: charge %r drawn in %s, bounds %r'
                                % (i, charge, fill, inside))
                break
            tip = rect.find(SVG + 'title').text
            row, column = divmod(i, 40)
            head = 'cell %d, row %d, column %d: colour ' % (i, row, column)
            shown = '; charge %.2f bits; ' % charge
            if not tip.startswith(head) or shown not in tip or 'change' not in tip:
                problems.append('cell %d: tooltip %r' % (i, tip))
                break
            if not options and not tip.startswith(head + '%d,' % colors[i]):
                problems.append('cell %d holds %d: tooltip %r' % (i, colors[i], tip))
                break
        # Rulers: the column numbers and the row numbers.
        ruler = [t.text for t in root.findall(SVG + 'g')[0].findall(SVG + 'text')]
        if ruler != [str(c) for c in range(40)] + [str(r) for r in range(25)]:
            problems.append('rulers %r' % ruler)
        # Each cell's value stands out from its fill, and says its colour.
        side = int(cells[0].get('width'))
        left, top = int(cells[0].get('x')), int(cells[0].get('y'))
        for symbol in root.findall(SVG + 'g')[2].findall(SVG + 'text'):
            column = (int(symbol.get('x')) - left) // side
            row = (int(symbol.get('y')) - top) // side
            cell = row * 40 + column
            fill = cells[cell].get('fill')
            if contrast(fill, symbol.get('fill')) < 4.5:
                return ['%r in cell %d: ink %s on %s' % (symbol.text, cell, symbol.get('fill'),
                                                         fill)]
            expected = 'FF' if colors[cell] == 255 else str(colors[cell])
            if not options and symbol.text != expected:
                return ['cell %d holds %d but shows %r' % (cell, colors[cell], symbol.text)]
        # The notes, under the picture.
        shown = ' '.join(t.text for t in root.iter(SVG + 'text'))
        for note in advice['notes']:
            if note.split(':')[0] not in shown:
                problems.append('note missing: %r' % note)

        path = os.path.join(work, 'map.svg')
        with open(path, 'wb') as f:
            f.write(svg)
        png = subprocess.run([renderer, path], capture_output=True, check=True,
                             timeout=60).stdout
    png_width, png_height, pixels = decode_png(png)
    assert (png_width, png_height) == (width, height), (png_width, png_height)

    costliest = max(range(1000), key=lambda i: charges[i])

    def pixel(cell):
        # Near the top left corner, clear of the grid lines, the outline and
        # the value.
        rect = cells[cell]
        return pixels[int(rect.get('y')) + 4][int(rect.get('x')) + 4]

    if charges[costliest] == 0:
        pass  # an empty stream: no cell is charged, and all are white (below)
    elif '--scale' not in options and pixel(costliest) != rgb(hottest):
        problems.append('the costliest cell, %d, is drawn %r, not the hottest %s'
                        % (costliest, pixel(costliest), hottest))
    for cell in range(1000):
        if pixel(cell) != rgb(cells[cell].get('fill')):
            problems.append('cell %d is drawn %r, not %s' % (cell, pixel(cell),
                                                             cells[cell].get('fill')))
            break
    # Right of the grid and above its top line, nothing but the background
    # and the column numbers.
    right = left + 40 * side
    if any(pixel != (255, 255, 255) for line in pixels[:top - 14] for pixel in line[right + 1:]):
        problems.append('the title runs past the grid: %s' % title)
    blank = [i for i in range(1000) if charges[i] == 0]
    if blank and pixel(blank[0]) != (255, 255, 255):
        problems.append('cell %d yields no bit but is drawn %r' % (blank[0], pixel(blank[0])))
    return problems


def check_same_scale(advisor, first, second):
    """With --scale, equal charges on two screens are filled alike."""
    fills = {}
    legends = []
    for folder in (first, second):
        with tempfile.TemporaryDirectory() as work:
            for file in ('colors.bin', 'screen.bin'):
                shutil.copy(os.path.join(folder, file), work)
            svg, advice = svg_and_json(advisor, work, '--scale', '6')
        root = ElementTree.fromstring(svg)
        legends.append(legend_of(root))
        charges = [c for row in advice['charges'] for c in row]
        for rect in cells_of(root):
            charge = charges[int(rect.get('data-cell'))]
            if charge > 0 and fills.setdefault(charge, rect.get('fill')) != rect.get('fill'):
                return ['charge %r is drawn %s on one screen, %s on the other'
                        % (charge, fills[charge], rect.get('fill'))]
    if legends[0] != legends[1]:
        return ['the legends differ on one scale: %r, %r' % tuple(legends)]
    if legends[0][2][-2][2] != 6 * 7 / 8:
        return ['the scale does not reach 6 bits: %r' % legends[0][2]]
    return []


def main(advisor, *folders):
    renderer = shutil.which('rsvg-convert')
    if renderer is None:
        print('rsvg-convert not found (Debian: librsvg2-bin): the SVG is not drawn')
        return SKIPPED
    failed = 0
    runs = [(folder,) for folder in folders] + [(folders[0], '--try', '14=6,1=2,2=1'),
                                                 (folders[0], '--scale', '3.5')]
    for run in runs:
        problems = check(advisor, renderer, *run)
        print('%-4s %s' % ('ok' if not problems else 'FAIL', ' '.join(run)))
        for problem in problems:
            print('     ' + problem)
        failed += bool(problems)
    problems = check_same_scale(advisor, folders[0], folders[1])
    print('%-4s --scale 6 on %s and %s' % ('ok' if not problems else 'FAIL', folders[0],
                                          folders[1]))
    for problem in problems:
        print('     ' + problem)
    failed += bool(problems)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
