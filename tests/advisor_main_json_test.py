#!/usr/bin/env python3
"""screen-advisor --json on every fixture, read by a real JSON parser.

Usage: advisor_main_json_test.py ADVISOR ENCODER SAMPLE_FOLDER FIXTURES_FOLDER

For each fixture (the sample's folder named "sample") it parses what the
advisor prints and checks its keys, that the size is the fixture's "rle3",
that the charges add up to it, that the pass map is the one in the
fixture's stats.json, and that each listed what-if is consistent with the
size. On the sample it then has screen-encoder code the changed planes of
the first entries of both lists, and of --try, and compares the sizes.
Exits 1 on the first difference. Standard library only.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

KEYS = {'rle3_bits', 'rle3_bytes', 'notes', 'recolorings_total', 'cell_changes_total',
        'swaps_total', 'recolorings', 'swaps', 'cell_changes', 'charges', 'pass_map'}
SWAP_KEYS = {'a', 'b', 'rle3_bits', 'saves'}
RECOLORING_KEYS = {'from', 'to', 'cells', 'rle3_bits', 'saves'}
CELL_CHANGE_KEYS = {'cell', 'row', 'column', 'from', 'to', 'rle3_bits', 'saves'}


class Mismatch(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Mismatch(what)


def fixtures(sample, folder):
    yield 'sample', sample
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            yield name, path


def advise(advisor, work, *arguments):
    run = subprocess.run([advisor, '--json', *arguments], cwd=work,
                         capture_output=True, check=False, timeout=60)
    expect(run.returncode == 0 and not run.stderr,
           'status %d, %r' % (run.returncode, run.stderr))
    return json.loads(run.stdout)


def check_advice(advice, rle3_bits, pass_map, keys=KEYS):
    expect(set(advice) == keys, 'keys %s' % sorted(advice))
    expect(advice['rle3_bits'] == rle3_bits, 'rle3_bits %d' % advice['rle3_bits'])
    expect(advice['rle3_bytes'] == (rle3_bits + 7) // 8, 'rle3_bytes')
    expect(all(isinstance(n, str) for n in advice['notes']), 'notes')
    charges = advice['charges']
    expect(len(charges) == 25 and all(len(row) == 40 for row in charges),
           'charges not 25 rows of 40')
    total = sum(sum(row) for row in charges)
    # An empty bits codes to "1", which no cell is charged.
    expect(abs(total - rle3_bits) < 1e-6 or (rle3_bits == 1 and total == 0),
           'charges add up to %r' % total)
    if pass_map is not None:
        expect(advice['pass_map'] == pass_map, 'pass_map')
    for kind, entry_keys in (('recolorings', RECOLORING_KEYS),
                             ('cell_changes', CELL_CHANGE_KEYS)):
        entries = advice[kind]
        expect(len(entries) <= 10, kind + ': more than --top')
        for entry in entries:
            expect(set(entry) == entry_keys, kind + ' keys %s' % sorted(entry))
            expect(entry['saves'] == rle3_bits - entry['rle3_bits'] >= 1,
                   kind + ' saves %r' % entry)
            expect(0 <= entry['to'] <= 15 and entry['from'] != entry['to'], kind)
        expect([-e['saves'] for e in entries] == sorted(-e['saves'] for e in entries),
               kind + ' not best first')
    for change in advice['cell_changes']:
        expect(divmod(change['cell'], 40) == (change['row'], change['column']),
               'row and column of cell %d' % change['cell'])


def encoded_size(encoder, work, colors):
    with open(os.path.join(work, 'colors.bin'), 'wb') as f:
        f.write(colors)
    subprocess.run([encoder], cwd=work, capture_output=True, check=True, timeout=60)
    return os.path.getsize(os.path.join(work, 'rle3'))


def check_sample(advisor, encoder, sample):
    """Each figure is what the encoder writes for the changed planes."""
    with tempfile.TemporaryDirectory() as work:
        for file in ('colors.bin', 'screen.bin'):
            shutil.copy(os.path.join(sample, file), work)
        with open(os.path.join(sample, 'colors.bin'), 'rb') as f:
            colors = f.read()
        advice = advise(advisor, work, '--top', '3')
        for r in advice['recolorings']:
            changed = bytes(r['to'] if c == r['from'] else c for c in colors)
            expect(encoded_size(encoder, work, changed) == r['rle3_bits'],
                   'recoloring %r' % r)
        for c in advice['cell_changes']:
            changed = bytearray(colors)
            expect(changed[c['cell']] == c['from'], 'from of %r' % c)
            changed[c['cell']] = c['to']
            expect(encoded_size(encoder, work, bytes(changed)) == c['rle3_bits'],
                   'cell change %r' % c)
        encoded_size(encoder, work, colors)
        # The longest lists fit whole: every what-if that saves a bit.
        every = advise(advisor, work, '--top', '16000')
        expect((len(every['recolorings']), len(every['cell_changes'])) == (188, 1696),
               'all the lists: %d and %d' % (len(every['recolorings']),
                                             len(every['cell_changes'])))
        # The totals count all that save, whatever --top cuts.
        expect((advice['recolorings_total'], advice['cell_changes_total']) == (188, 1696),
               'totals %d and %d' % (advice['recolorings_total'], advice['cell_changes_total']))
        # With --blank each step of a plan says whether it keeps the look:
        # the first step of the sample's recolours a colour that shows.
        planned = advise(advisor, work, '--blank', '32', '--plan', '2', '--top', '0')
        expect([step.get('keeps_look') for step in planned['plan']] == [False, False],
               'plan keeps_look %r' % planned['plan'])
        looking = advise(advisor, work, '--blank', '32', '--keep-look', '--plan', '2', '--top', '0')
        expect([step.get('keeps_look') for step in looking['plan']] == [True, True],
               'keep-look plan keeps_look %r' % looking['plan'])
        tried = advise(advisor, work, '--try', '14=6,1=2,2=1')
        check_advice(tried, tried['rle3_bits'], None, KEYS | {'tried'})
        expect(tried['tried'] == {'changes': ['14=6', '1=2', '2=1'],
                                  'rle3_bits_before': advice['rle3_bits']},
               'tried %r' % tried['tried'])
        swap = {14: 6, 1: 2, 2: 1}
        changed = bytes(swap.get(c, c) for c in colors)
        expect(encoded_size(encoder, work, changed) == tried['rle3_bits'],
               'rle3_bits after --try')


def check_folder_names(advisor, sample):
    """Any folder name gives valid JSON and headings of one line, after --,
    and there may be any number of folders."""
    names = [b'\xff', b'a\nb', b'-dash', b'caf\xc3\xa9', b'\xed\xa0\x80']
    # Each byte that is no UTF-8 is the character of its value.
    shown = ['\u00ff', 'a\nb', '-dash', 'caf\u00e9', '\u00ed\u00a0\u0080']
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            folder = os.path.join(work.encode(), name)
            os.mkdir(folder)
            for file in ('colors.bin', 'screen.bin'):
                shutil.copy(os.path.join(sample, file), os.path.join(folder, file.encode()))
        many = names * 60
        run = subprocess.run([advisor.encode(), b'--json', b'--top', b'0', b'--', *many],
                             cwd=work, capture_output=True, check=False, timeout=600)
        expect(run.returncode == 0 and not run.stderr, 'status %d, %r' % (run.returncode,
                                                                          run.stderr))
        folders = [entry['folder'] for entry in json.loads(run.stdout)]
        expect(folders == shown * 60, 'folders %r' % folders[:5])
        # One folder is an array of one, as any number of them.
        run = subprocess.run([advisor.encode(), b'--json', b'--top', b'0', names[3]],
                             cwd=work, capture_output=True, check=False, timeout=60)
        expect(run.returncode == 0, 'one folder: status %d' % run.returncode)
        one = json.loads(run.stdout)
        expect(isinstance(one, list) and [e['folder'] for e in one] == [shown[3]],
               'one folder: %r' % type(one))
        run = subprocess.run([advisor.encode(), b'--top', b'0', b'--', *names], cwd=work,
                             capture_output=True, check=False, timeout=60)
        expect(run.returncode == 0, 'status %d' % run.returncode)
        headings = [line for line in run.stdout.split(b'\n') if line.startswith(b'== ')]
        expect(headings == [b'== \xff ==', b'== a\\u000ab ==', b'== -dash ==',
                            b'== caf\xc3\xa9 ==', b'== \xed\xa0\x80 =='],
               'headings %r' % headings)
        rows = run.stdout.split(b'folder\n')[-1].splitlines()
        expect(len(rows) == len(names), 'summary rows %r' % rows)


def main(advisor, encoder, sample, folder):
    failed = 0
    try:
        check_folder_names(advisor, sample)
        print('ok   folder names')
    except (Mismatch, ValueError, subprocess.SubprocessError) as error:
        print('FAIL folder names: %s' % error)
        failed += 1
    for name, source in fixtures(sample, folder):
        problem = None
        try:
            with tempfile.TemporaryDirectory() as work:
                for file in ('colors.bin', 'screen.bin'):
                    shutil.copy(os.path.join(source, file), work)
                advice = advise(advisor, work)
            with open(os.path.join(source, 'stats.json'), encoding='ascii') as f:
                pass_map = json.load(f)['pass_map']
            check_advice(advice, os.path.getsize(os.path.join(source, 'rle3')), pass_map)
            if name == 'sample':
                check_sample(advisor, encoder, source)
        except (Mismatch, ValueError, subprocess.SubprocessError) as error:
            problem = str(error)
        print('%-4s %s%s' % ('ok' if problem is None else 'FAIL', name,
                             '' if problem is None else ': ' + problem))
        failed += problem is not None
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:5]))
