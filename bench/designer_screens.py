#!/usr/bin/env python3
"""Makes screens as designers draw them, one folder each under the folder
given: title pages, text pages, menus, status bars, boxes, sparse screens,
0xFF cells, short planes, values above 15 and a load address. Spaces (32)
are the blank characters; the colour under a space is what the drawing
tool left there. Deterministic: the same screens every run.
Usage: designer_screens.py FOLDER"""
import os
import random
import sys

SPACE = 32


def blank():
    return bytearray(1000), bytearray([SPACE] * 1000)


def text(colors, screen, row, column, words, color, rng, under=None):
    for i, ch in enumerate(words.encode()):
        cell = row * 40 + column + i
        if cell >= 1000 or column + i >= 40:
            break
        screen[cell] = ch
        colors[cell] = color if ch != SPACE else (under if under is not None else
                                                  rng.choice([color, colors[cell]]))


def box(colors, screen, top, left, bottom, right, color):
    for row in range(top, bottom + 1):
        for column in range(left, right + 1):
            edge = row in (top, bottom) or column in (left, right)
            if edge:
                cell = row * 40 + column
                screen[cell] = 0x40 if row in (top, bottom) else 0x5D
                colors[cell] = color


def fill(colors, color, rng=None, noise=0.0, noise_colors=()):
    for c in range(1000):
        colors[c] = color
        if rng and rng.random() < noise:
            colors[c] = rng.choice(noise_colors)


LOREM = ('the quick brown fox jumps over the lazy dog while five boxing '
         'wizards jump quickly and a sphinx of black quartz judges my vow ')


def screens():
    out = {}
    for seed in range(4):
        rng = random.Random(seed)
        # A title page: a big word in blocks, a subtitle, a credit line.
        colors, screen = blank()
        fill(colors, rng.choice([0, 6, 14]), rng, 0.1 * seed, (1, 6, 14))
        for row in range(3, 9):
            for column in range(4, 36):
                if rng.random() < 0.55:
                    screen[row * 40 + column] = 160
                    colors[row * 40 + column] = rng.choice([2, 7, 8, 10])
        text(colors, screen, 12, 10, 'press fire to start', 1, rng)
        text(colors, screen, 22, 6, '(c) 2027 the screen makers', 15, rng)
        out[f'title-{seed}'] = (colors, screen)
        # A text page: words in one colour, the colour under spaces mixed.
        colors, screen = blank()
        fill(colors, rng.choice([6, 14, 11]), rng, 0.05 * seed, (1, 3))
        at = rng.randrange(len(LOREM))
        for row in range(1 + seed % 2, 24, 1 + seed % 2):
            line = (LOREM * 3)[at:at + 38]
            at = (at + 38) % len(LOREM)
            text(colors, screen, row, 1, line, rng.choice([1, 1, 3, 7]), rng)
        out[f'text-{seed}'] = (colors, screen)
        # A menu: a box, entries, one highlighted.
        colors, screen = blank()
        fill(colors, 0)
        box(colors, screen, 4, 8, 20, 31, 14)
        for i, entry in enumerate(['new game', 'load game', 'options', 'credits', 'quit']):
            text(colors, screen, 7 + 3 * i, 12, entry, 7 if i == seed else 1, rng, under=6)
        out[f'menu-{seed}'] = (colors, screen)
        # A status bar over a play field of scattered tiles.
        colors, screen = blank()
        fill(colors, 0, rng, 0.02 + 0.03 * seed, (5, 9, 12))
        for c in range(1000):
            if rng.random() < 0.08:
                screen[c] = rng.choice([81, 87, 90, 102])
                colors[c] = rng.choice([5, 9, 12, 13])
        for c in range(960, 1000):
            colors[c] = 2
        text(colors, screen, 24, 1, f'score 00{seed}120  lives 3  level {seed}', 1, rng, under=2)
        out[f'status-{seed}'] = (colors, screen)
        # Boxes: windows of colour over a plain ground.
        colors, screen = blank()
        fill(colors, 11)
        for _ in range(3 + seed):
            top, left = rng.randrange(0, 18), rng.randrange(0, 30)
            box(colors, screen, top, left, top + rng.randrange(3, 7), left + rng.randrange(4, 10),
                rng.choice([1, 3, 7, 13]))
        out[f'boxes-{seed}'] = (colors, screen)
        # A sparse screen: a few characters on a colour the tool left random.
        colors, screen = blank()
        for c in range(1000):
            colors[c] = rng.randrange(16) if seed % 2 else 14
        for _ in range(20 + 10 * seed):
            c = rng.randrange(1000)
            screen[c] = rng.randrange(33, 127)
            colors[c] = rng.choice([1, 7])
        out[f'sparse-{seed}'] = (colors, screen)
    rng = random.Random(99)
    # 0xFF cells, short planes, values above 15, a load address.
    colors, screen = out['text-0']
    colors = bytearray(colors)
    for i in range(12):
        colors[1 + (i * 83) % 999] = 0xFF
    out['ff-cells'] = (colors, screen)
    out['short-screen'] = (out['title-1'][0], out['title-1'][1][:700])
    out['short-colors'] = (out['menu-2'][0][:640], out['menu-2'][1])
    colors = bytearray(out['status-1'][0])
    for c in range(1000):
        if rng.random() < 0.2:
            colors[c] = rng.choice([16, 31, 200, 254])
    out['high-values'] = (colors, out['status-1'][1])
    out['load-address'] = (bytearray([0, 216]) + out['text-2'][0], out['text-2'][1])
    return out


def main():
    folder = sys.argv[1]
    for name, (colors, screen) in screens().items():
        os.makedirs(os.path.join(folder, name), exist_ok=True)
        with open(os.path.join(folder, name, 'colors.bin'), 'wb') as f:
            f.write(colors)
        with open(os.path.join(folder, name, 'screen.bin'), 'wb') as f:
            f.write(screen)


main()
