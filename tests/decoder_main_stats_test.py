#!/usr/bin/env python3
"""screen-decoder --stats=json on every fixture, read by a real JSON parser.

Usage: decoder_main_stats_test.py DECODER SAMPLE_FOLDER FIXTURES_FOLDER

Runs the decoder in a scratch folder holding each fixture's colors.bin,
screen.bin and rle3 (the sample's folder is named "sample"), parses what it
prints and compares it with the fixture's stats.json, which the reference
model wrote.  Exits 1 on the first difference.  Standard library only.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile


def fixtures(sample, folder):
    yield 'sample', sample
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            yield name, path


def check(decoder, name, source):
    with tempfile.TemporaryDirectory() as work:
        for file in ('colors.bin', 'screen.bin', 'rle3'):
            shutil.copy(os.path.join(source, file), work)
        try:
            run = subprocess.run([decoder, '--stats=json'], cwd=work,
                                 capture_output=True, check=False, timeout=10)
        except subprocess.TimeoutExpired:
            return 'no answer within 10 s'
    if run.returncode != 0 or run.stderr:
        return 'status %d, %r' % (run.returncode, run.stderr)
    report = json.loads(run.stdout)
    with open(os.path.join(source, 'stats.json'), encoding='ascii') as f:
        expected = json.load(f)
    if report != expected:
        keys = [k for k in expected if report.get(k) != expected[k]]
        return 'differs in %s' % ', '.join(keys or ['its keys'])
    return None


def main(decoder, sample, folder):
    failed = 0
    for name, source in fixtures(sample, folder):
        problem = check(decoder, name, source)
        print('%-4s %s%s' % ('ok' if problem is None else 'FAIL', name,
                             '' if problem is None else ': ' + problem))
        failed += problem is not None
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:4]))
