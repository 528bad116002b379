#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time, seeded with
# the test fixtures: encode_fuzz with each fixture's two planes end to end,
# decode_fuzz with each fixture's "rle3". Fails on the first finding.
#
# Run from anywhere: bash scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail

seconds="${1:-60}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake --workflow --preset fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/encode" "$work/decode"
for fixture in examples/ tests/fixtures/*/; do
  name="$(basename "$fixture")"
  [ "$name" = examples ] && name=sample
  # encode_fuzz takes the size of the colour plane in two bytes,
  # little-endian, then the colour plane and the character plane.
  size=$(wc -c <"$fixture/colors.bin")
  {
    printf "\\$(printf '%03o' $((size % 256)))\\$(printf '%03o' $((size / 256)))"
    cat "$fixture/colors.bin" "$fixture/screen.bin"
  } >"$work/encode/$name"
  cp "$fixture/rle3" "$work/decode/$name"
done
# A plane whose only 0xFF is in cell 0 still takes the walk tables; no
# fixture has one, so the sample screen gets one.
{
  printf '\350\003\377'
  tail -c +2 examples/colors.bin
  printf '\377'
  tail -c +2 examples/screen.bin
} >"$work/encode/sentinel-only-at-zero"

# The longest input each target can meet. encode_fuzz: the two-byte header
# and two planes, of which the encoder reads at most CELL_COUNT (1000) bytes
# each, so with one byte more each every way a plane can be short or long
# fits. decode_fuzz: the longest "rle3" an encoding can write,
# runcode::max_run_code_size(scan::MAX_BITS), 15,000 + 7,500 + 2 bytes. A
# longer seed raises the limit, so that no seed is cut short.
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

for target in encode decode; do
  max_len_var="max_len_$target"
  echo "== ${target}_fuzz for ${seconds} s, inputs of up to ${!max_len_var} bytes"
  # The corpus folder is a scratch copy: new inputs go there, not into the
  # repository. A finding stops the run; its input is kept in
  # build/fuzz/findings/ and shown below.
  status=0
  build/fuzz/bin/"${target}_fuzz" -max_total_time="$seconds" -max_len="${!max_len_var}" \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/$target" >"$work/$target.log" 2>&1 ||
    status=$?
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::number_of_executed_units|ERROR|SUMMARY|_fuzz: ' \
    "$work/$target.log" || true
  if [ "$status" -ne 0 ]; then
    echo "${target}_fuzz failed with status $status" >&2
    tail -40 "$work/$target.log" >&2
    mkdir -p build/fuzz/findings
    for artifact in "$work"/crash-* "$work"/timeout-* "$work"/leak-* "$work"/oom-*; do
      if [ -e "$artifact" ]; then
        cp "$artifact" build/fuzz/findings/
        echo "input, kept as build/fuzz/findings/$(basename "$artifact"):" >&2
        od -An -tx1 "$artifact" | head -20 >&2
      fi
    done
    exit 1
  fi
done
