#!/bin/sh
# Counts with callgrind the instructions of a whole run of screen-decoder
# and of screen-encoder on four screens: the sample, a random one, the worst
# case (15,000 '0's) and the one whose every cell but cell 0 holds 0xFF.
# Each runs in a scratch folder with the inputs copied in and rle3 made by
# the encoder. Run from the repository root after
#   cmake --preset release && cmake --build --preset release
# Usage: bench/callgrind_decoder.sh [folder of the programs]
set -eu
bin="$(cd "${1:-build/release/bin}" && pwd)"
root="$(pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The instructions of one run: callgrind's "Collected" figure.
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

printf '%-16s %10s %10s %6s\n' screen encoder decoder ratio
for screen in sample:examples random-text:tests/fixtures/random-text \
  worst-case:tests/fixtures/worst-case only-cell-zero:tests/fixtures/only-cell-zero; do
  name="${screen%%:*}"
  mkdir "$work/$name"
  cp "$root/${screen#*:}/colors.bin" "$root/${screen#*:}/screen.bin" "$work/$name"
  cd "$work/$name"
  encoder=$(count "$bin/screen-encoder")
  decoder=$(count "$bin/screen-decoder")
  cd "$root"
  printf '%-16s %10d %10d %6s\n' "$name" "$encoder" "$decoder" \
    "$(awk "BEGIN { printf \"%.2f\", $decoder / $encoder }")"
done
