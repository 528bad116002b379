#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time on one
# worker, seeded with the test fixtures and with the planes and streams that
# they lack (made below): encode_fuzz with each fixture's two planes end to
# end, decode_fuzz with each fixture's "rle3", verify_fuzz with both,
# advise_fuzz with each fixture's planes as they are and as whole planes
# made from its colours. Fails
# on the first finding; an input slower than a few seconds is one too.
#
# Run from anywhere: bash scripts/fuzz.sh [seconds per target, default 60]
# FUZZ_TARGETS="encode verify" runs only those targets.
set -euo pipefail

seconds="${1:-60}"
targets="${FUZZ_TARGETS:-encode decode verify advise}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake --workflow --preset fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/encode" "$work/decode" "$work/verify" "$work/advise"

# A size as two bytes, little-endian: how the targets take their splits.
size_bytes() {
  printf "\\$(printf '%03o' $(($1 % 256)))\\$(printf '%03o' $(($1 / 256)))"
}
# encode_fuzz takes the size of the colour plane, then the colour plane and
# the character plane.
encode_seed() {
  { size_bytes "$(wc -c <"$2")"; cat "$2" "$3"; } >"$work/encode/$1"
}
# verify_fuzz takes the sizes of both planes, then the planes and "rle3".
verify_seed() {
  { size_bytes "$(wc -c <"$2")"; size_bytes "$(wc -c <"$3")"; cat "$2" "$3" "$4"; } \
    >"$work/verify/$1"
}
# The plane in file $1 with byte $3 (octal) at cell $2.
with_byte() {
  head -c "$2" "$1"
  printf "\\$3"
  tail -c +$(($2 + 2)) "$1"
}

for fixture in examples/ tests/fixtures/*/; do
  name="$(basename "$fixture")"
  [ "$name" = examples ] && name=sample
  encode_seed "$name" "$fixture/colors.bin" "$fixture/screen.bin"
  cp "$fixture/rle3" "$work/decode/$name"
  verify_seed "$name" "$fixture/colors.bin" "$fixture/screen.bin" "$fixture/rle3"
  # advise_fuzz: a 0 then encode_fuzz's input, or a 1, 2 or 3 then the
  # bytes that its whole planes are made from.
  { printf '\000'; cat "$work/encode/$name"; } >"$work/advise/$name"
  for mode in 1 2 3; do
    { printf "\\00$mode"; cat "$fixture/colors.bin"; } >"$work/advise/$name-whole-$mode"
  done
done

planes="$work/planes"
mkdir -p "$planes"
# A single 0xFF among the cells changes the walk: in cell 0 the walk tables
# still hold; in cell 1, the middle or cell 999 computed walks take over,
# and the last visit of a pass goes round again. On both planes.
for cell in 0 1 500 999; do
  with_byte examples/colors.bin "$cell" 377 >"$planes/colors-$cell"
  with_byte examples/screen.bin "$cell" 377 >"$planes/screen-$cell"
  encode_seed "sentinel-only-at-$cell" "$planes/colors-$cell" "$planes/screen-$cell"
done
# Every cell 0xFF but cell 0, which holds a colour that no pass takes: each
# pass visits cell 0 a thousand times, 15,000 bits of '0', a screen's most.
{ printf '\005'; head -c 999 /dev/zero | tr '\0' '\377'; } >"$planes/only-cell-zero-left"
encode_seed only-cell-zero-left "$planes/only-cell-zero-left" /dev/null
# The same, with cell 0 taken by the first pass and a marker in the
# character plane: a '1' and then nothing, pass after pass.
with_byte "$planes/only-cell-zero-left" 0 006 >"$planes/only-cell-zero-taken"
with_byte "$planes/only-cell-zero-left" 0 137 >"$planes/only-marker-left"
encode_seed only-cell-zero-taken "$planes/only-cell-zero-taken" "$planes/only-marker-left"

# A 0xFF in the last cell of each stride's walk, which only that walk's
# last visit reaches: the one case where a walk goes round again from its
# very last step.
for stride in 1 39 974 487 513 713 437 577 466; do
  position=0
  for ((visits = 1; visits < 1000; )); do
    position=$(((position + stride) % 1013))
    ((position < 1000)) && visits=$((visits + 1))
  done
  with_byte examples/colors.bin "$position" 377 >"$planes/colors-last-of-$stride"
  encode_seed "sentinel-last-of-stride-$stride" "$planes/colors-last-of-$stride" examples/screen.bin
done

# The advisor on each of these planes too: walks that go round again, the
# degenerate walks of one stop, a character plane that follows the colours.
for seed in "$work"/encode/sentinel-only-at-* "$work"/encode/sentinel-last-of-* \
  "$work"/encode/only-cell-zero-*; do
  { printf '\000'; cat "$seed"; } >"$work/advise/$(basename "$seed")"
done

# A line feed that an editor left at the end of "rle3", and a stream cut in
# the middle of a code.
{ cat examples/rle3; printf '\n'; } >"$work/decode/sample-line-feed"
head -c 1000 examples/rle3 >"$work/decode/sample-cut"
verify_seed sample-line-feed examples/colors.bin examples/screen.bin "$work/decode/sample-line-feed"
verify_seed sample-cut examples/colors.bin examples/screen.bin "$work/decode/sample-cut"
# Streams of exactly a screen's 15,000 bits: one run (all-sentinel), many
# runs (worst-case), and as the bit stream that decode_fuzz also reads
# every input as, whose runs its coder then fills to the last bit.
cp tests/fixtures/worst-case/bits "$work/decode/worst-case-bits"
# Another screen's stream for the sample's planes: a mismatch to describe.
verify_seed sample-other-stream examples/colors.bin examples/screen.bin \
  tests/fixtures/worst-case/rle3
# A mismatch in the first cell behind a short screen.bin, which the colour
# plane fills: the rle3 of 95 there (no pass's colour, so the character
# pass marks it), against 96.
head -c 1000 /dev/zero >"$planes/zeros"
with_byte "$planes/zeros" 300 137 >"$planes/marker-at-300"
with_byte "$planes/zeros" 300 140 >"$planes/other-at-300"
head -c 300 /dev/zero >"$planes/short-screen"
(cd "$planes" && cp marker-at-300 colors.bin && cp short-screen screen.bin &&
  "$OLDPWD/build/fuzz/bin/screen-encoder" >/dev/null)
verify_seed behind-short-screen "$planes/other-at-300" "$planes/short-screen" "$planes/rle3"

# The longest input each target can meet. encode_fuzz: the two-byte header
# and two planes, of which the encoder reads at most CELL_COUNT (1000) bytes
# each, so with one byte more each every way a plane can be short or long
# fits. decode_fuzz: the longest "rle3" an encoding can write,
# runcode::max_run_code_size(scan::MAX_BITS), 15,000 + 7,500 + 2 bytes.
# verify_fuzz: both, with a byte more for the "rle3". advise_fuzz:
# encode_fuzz's and a byte in front. A longer seed raises
# the limit, so that no seed is cut short.
longest_seed() {
  local longest=$1 file size
  for file in "$2"/*; do
    size=$(wc -c <"$file")
    if ((size > longest)); then
      longest=$size
    fi
  done
  echo "$longest"
}
max_len_encode=$(longest_seed $((2 + 2 * 1001)) "$work/encode")
max_len_decode=$(longest_seed 22502 "$work/decode")
max_len_verify=$(longest_seed $((4 + 2 * 1001 + 22503)) "$work/verify")
max_len_advise=$(longest_seed $((1 + 2 + 2 * 1001)) "$work/advise")

for target in $targets; do
  max_len_var="max_len_$target"
  echo "== ${target}_fuzz for ${seconds} s, inputs of up to ${!max_len_var} bytes"
  # The corpus folder is a scratch copy: new inputs go there, not into the
  # repository. A finding stops the run; its input is kept in
  # build/fuzz/findings/ and shown below. One worker: the machines that run
  # this are shared.
  status=0
  start=$SECONDS
  build/fuzz/bin/"${target}_fuzz" -max_total_time="$seconds" -max_len="${!max_len_var}" \
    -timeout=5 -print_final_stats=1 -artifact_prefix="$work/" "$work/$target" \
    >"$work/$target.log" 2>&1 || status=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::number_of_executed_units|ERROR|SUMMARY|_fuzz: ' \
    "$work/$target.log" || true
  echo "${target}_fuzz ran $((SECONDS - start)) s"
  if [ "$status" -ne 0 ]; then
    echo "${target}_fuzz failed with status $status" >&2
    tail -40 "$work/$target.log" >&2
    mkdir -p build/fuzz/findings
    for artifact in "$work"/crash-* "$work"/timeout-* "$work"/leak-* "$work"/oom-* \
      "$work"/slow-unit-*; do
      if [ -e "$artifact" ]; then
        cp "$artifact" build/fuzz/findings/
        echo "input, kept as build/fuzz/findings/$(basename "$artifact"):" >&2
        od -An -tx1 "$artifact" | head -20 >&2 || true
      fi
    done
    exit 1
  fi
done
