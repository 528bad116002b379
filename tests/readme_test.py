#!/usr/bin/env python3
"""The outputs that README.md quotes, held against what the programs print.

Usage: readme_test.py README ENCODER DECODER ADVISOR SAMPLE

Runs, in a folder of their own holding the sample screen, the programs of
each README example that starts with "$ ", in the README's order, and finds
every quoted output line (but "..." and "(...)" asides) in what the command
printed. The two quoted error messages are checked too: the encoder in a
folder without colors.bin, and the decoder on the sample's rle3 with byte
20 flipped to '1', whose one line the README breaks over three.
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile


def blocks(readme):
    """The indented blocks of the README, as lists of lines."""
    found, block = [], []
    for line in open(readme, encoding='utf-8').read().split('\n'):
        if line.startswith('    '):
            block.append(line[4:])
        elif line.strip() == '' and block:
            block.append('')
        elif block:
            found.append([b for b in block])
            block = []
    if block:
        found.append(block)
    return [[line for line in b] for b in found]


def main(readme, encoder, decoder, advisor, sample):
    programs = {'screen-encoder': encoder, 'screen-decoder': decoder, 'screen-advisor': advisor}
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for name in ('colors.bin', 'screen.bin'):
            shutil.copy(os.path.join(sample, name), work)
        checked = 0
        for block in blocks(readme):
            lines = [line for line in block]
            first = next((line for line in lines if line.strip()), '')
            if first.startswith('screen-encoder: cannot read'):
                with tempfile.TemporaryDirectory() as empty:
                    run = subprocess.run([encoder], cwd=empty, capture_output=True, text=True,
                                         timeout=60)
                if first not in run.stderr:
                    problems.append('not printed: %r (got %r)' % (first, run.stderr))
                checked += 1
                continue
            if first.startswith('screen-decoder: cell'):
                quoted = ' '.join(line.strip() for line in lines if line.strip())
                with tempfile.TemporaryDirectory() as flipped:
                    for name in ('colors.bin', 'screen.bin', 'rle3'):
                        shutil.copy(os.path.join(sample, name), flipped)
                    path = os.path.join(flipped, 'rle3')
                    data = bytearray(open(path, 'rb').read())
                    data[20] = ord('1')
                    open(path, 'wb').write(bytes(data))
                    run = subprocess.run([decoder], cwd=flipped, capture_output=True, text=True,
                                         timeout=60)
                if run.stderr.strip() != quoted:
                    problems.append('the flipped byte: %r, README %r' % (run.stderr, quoted))
                checked += 1
                continue
            if not first.startswith('$ '):
                continue
            output = ''
            for line in lines:
                if line.startswith('$ '):
                    # The setup before the last "&&" (mkdir, cp, cd) is the
                    # reader's; the program after it runs here.
                    command = shlex.split(line[2:].split('&&')[-1])
                    if command[0] not in programs:
                        output = None
                        continue
                    arguments = command[1:]
                    if '>' in arguments:
                        arguments = arguments[:arguments.index('>')]
                    run = subprocess.run([programs[command[0]], *arguments], cwd=work,
                                         capture_output=True, text=True, timeout=120)
                    output = run.stdout + run.stderr
                    checked += 1
                    continue
                quoted = line.rstrip()
                if output is None or not quoted or quoted.strip() in ('...', r'\&...'):
                    continue
                if quoted.lstrip().startswith('('):
                    continue  # an aside
                if quoted not in output.split('\n') and quoted.strip() not in output:
                    problems.append('not printed: %r' % quoted)
        if checked < 6:
            problems.append('only %d examples found in %s' % (checked, readme))
    for problem in problems:
        print(problem)
    print('%s: %d problems' % (os.path.basename(readme), len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
