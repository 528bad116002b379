#!/bin/sh
# Counts with callgrind the instructions of a whole run of screen-advisor
# and of screen-encoder on the screens below: the sample, a random one, the
# worst case (every colour 5, every character 1), screens with 0xFF in 2,
# 20 and 200 of cells 1 to 999 and in cell 0, a 600-byte and an empty
# screen.bin, a 500-byte colors.bin, and the two degenerate walks (every
# cell 0xFF but cell 0; all but two cells). Beside them, advise-brute (the
# bench preset's): the same advice with every what-if coded again, which
# must print the same. Each runs in a scratch folder with the inputs
# copied in. Run from the repository root after
#   cmake --preset release && cmake --build --preset release
#   cmake --workflow --preset bench
# Usage: bench/callgrind_advisor.sh [folder of the programs [folder of advise-brute]]
set -eu
bin="$(cd "${1:-build/release/bin}" && pwd)"
brute_bin="$(cd "${2:-build/bench/bin}" 2>/dev/null && pwd || echo)"
root="$(pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The instructions of one run: callgrind's "Collected" figure.
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
ratio() {
  awk "BEGIN { printf \"%.1f\", $1 / $2 }"
}

# The screens, one folder each, made from the sample and the fixtures.
python3 - "$root" "$work" <<'MAKE'
import os, sys
root, work = sys.argv[1], sys.argv[2]
def read(folder):
    d = os.path.join(root, folder)
    return (bytearray(open(os.path.join(d, 'colors.bin'), 'rb').read()),
            bytearray(open(os.path.join(d, 'screen.bin'), 'rb').read()))
def spread(colors, count):
    for i in range(count):
        colors[1 + (i * 997 + 13) % 999] = 0xFF
    return colors
sample = read('examples')
screens = {
    'sample': sample,
    'random-text': read('tests/fixtures/random-text'),
    'worst-case': read('tests/fixtures/worst-case'),
    'ff-2': (spread(bytearray(sample[0]), 2), sample[1]),
    'ff-20': (spread(bytearray(read('tests/fixtures/random-text')[0]), 20),
              read('tests/fixtures/random-text')[1]),
    'ff-200': (spread(bytearray(sample[0]), 200), sample[1]),
    'ff-cell-0': (bytearray(b'\xff') + sample[0][1:], sample[1]),
    'screen-600': (sample[0], sample[1][:600]),
    'screen-empty': (sample[0], bytearray()),
    'colors-500': (sample[0][:500], sample[1]),
    'ff-but-cell-0': read('tests/fixtures/only-cell-zero'),
    'ff-but-2': (bytearray(b'\x06') + bytearray(b'\xff' * 516) + bytearray(b'\x09') +
                 bytearray(b'\xff' * 482), read('tests/fixtures/only-cell-zero')[1]),
}
# A text page: lines of words in colour 1 on colour 6, spaces (32) between
# them and around, the colour under a space as it was typed.
words = b'the quick brown fox jumps over the lazy dog and runs far away '
text_colors, text_screen = bytearray(1000), bytearray(b' ' * 1000)
for row in range(2, 23):
    for column in range(2, 38):
        cell = row * 40 + column
        ch = words[(row * 36 + column) % len(words)]
        text_screen[cell] = ch
        text_colors[cell] = 1 if ch != 32 else (6 if (row + column) % 5 else 1)
for cell in range(1000):
    if text_colors[cell] == 0:
        text_colors[cell] = 6
screens['text-page'] = (text_colors, text_screen)
# Blank cells holding many values: the text page with every space's colour
# one of 0 to 254 in turn.
many = bytearray(text_colors)
for cell in range(1000):
    if text_screen[cell] == 32:
        many[cell] = cell % 255
screens['blank-values'] = (many, text_screen)
for name, (colors, screen) in screens.items():
    os.mkdir(os.path.join(work, name))
    open(os.path.join(work, name, 'colors.bin'), 'wb').write(colors)
    open(os.path.join(work, name, 'screen.bin'), 'wb').write(screen)

MAKE
printf '%-16s %10s %12s %7s %14s %7s\n' screen encoder advisor ratio brute-force ratio
for name in sample random-text worst-case ff-2 ff-20 ff-200 ff-cell-0 screen-600 \
  screen-empty colors-500 ff-but-cell-0 ff-but-2; do
  cd "$work/$name"
  encoder=$(count "$bin/screen-encoder")
  advisor=$(count "$bin/screen-advisor")
  if [ -x "$brute_bin/advise-brute" ]; then
    "$bin/screen-advisor" >advisor.txt
    "$brute_bin/advise-brute" | cmp -s - advisor.txt ||
      { echo "advise-brute and screen-advisor disagree on $name" >&2; exit 1; }
    brute=$(count "$brute_bin/advise-brute")
    brute_ratio=$(ratio "$brute" "$encoder")
  else
    brute=-
    brute_ratio=-
  fi
  cd "$root"
  printf '%-16s %10d %12d %7s %14s %7s\n' "$name" "$encoder" "$advisor" \
    "$(ratio "$advisor" "$encoder")" "$brute" "$brute_ratio"
done

# Advice carried out, on every screen and on the text page and the one
# whose blank cells hold many values: --blank 32 --optimize, --plan 10, and
# --blank 32 --keep-look --plan 10, against one encoder run.
printf '\n%-16s %10s %10s %7s %10s %7s %10s %7s\n' screen encoder optimize ratio 'plan 10' \
  ratio 'keep-look' ratio
for name in sample random-text worst-case ff-2 ff-20 ff-200 ff-cell-0 screen-600 \
  screen-empty colors-500 ff-but-cell-0 ff-but-2 text-page blank-values; do
  cd "$work/$name"
  encoder=$(count "$bin/screen-encoder")
  optimize=$(count "$bin/screen-advisor" --blank 32 --optimize)
  plan=$(count "$bin/screen-advisor" --plan 10)
  keep=$(count "$bin/screen-advisor" --blank 32 --keep-look --plan 10)
  cd "$root"
  printf '%-16s %10d %10d %7s %10d %7s %10d %7s\n' "$name" "$encoder" "$optimize" \
    "$(ratio "$optimize" "$encoder")" "$plan" "$(ratio "$plan" "$encoder")" "$keep" \
    "$(ratio "$keep" "$encoder")"
done
