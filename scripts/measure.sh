#!/usr/bin/env bash
# Measures whole runs of screen-encoder: the instructions a run executes,
# process start included (callgrind), and its peak resident size (GNU time),
# on the sample screen, a random one, the worst case and a plane of 0xFF,
# next to an empty C program that shows what process start alone costs and
# the I/O floor (scripts/io_floor.c), a static C program that does a run's
# file work and no encoding. Prints a markdown table with each row's ratio
# to the floor, and fails if the worst case is over its instruction budget
# or a row is dearer than its ceiling. Then compares the wall time of whole
# runs of the encoder and the floor on the worst case with hyperfine.
#
# Run from the repository root: bash scripts/measure.sh
# Needs: cmake, a C++ compiler, cc, valgrind, awk and GNU time at
# /usr/bin/time (Debian packages cmake, g++, gcc, valgrind, time); for the
# wall times, hyperfine (Debian package hyperfine), without which that part
# is skipped with a message.

set -euo pipefail

# A whole run, worst case, may execute no more instructions than this.
readonly WORST_CASE_BUDGET=200000
# No other row may cost more than it did before the passes took their walks
# from tables (bench/README.md tells those runs).
declare -rA ROW_CEILINGS=([sample]=329840 [random]=444923 [sentinels]=358848)

cd "$(dirname "${BASH_SOURCE[0]}")/.."

missing=()
for tool in cmake cc valgrind awk; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
# The shell's own "time" keyword cannot report peak memory.
[[ -x /usr/bin/time ]] || missing+=("/usr/bin/time (GNU time: apt-get install time)")
if ((${#missing[@]} > 0)); then
  echo "measure.sh: missing: ${missing[*]}" >&2
  exit 2
fi

# Build output goes to standard error, so standard output is the table.
cmake --preset release >&2
cmake --build --preset release >&2
readonly encoder="$PWD/build/release/bin/screen-encoder"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

printf 'int main(void){return 0;}\n' >"$tmp/empty.c"
cc -O2 -o "$tmp/empty" "$tmp/empty.c"
# The programs link statically, and so do these floors.
cc -O2 -static -o "$tmp/empty-static" "$tmp/empty.c"
cc -O2 -static -o "$tmp/io-floor" scripts/io_floor.c

# Writes 1000 bytes, each low + (a value in 0 .. span-1), to standard output.
# The generator is Park and Miller's minimal standard one, whose products
# stay below 2^46 and so are exact in awk's doubles: the same seed gives
# the same bytes with any awk.
random_plane() {
  local seed=$1 low=$2 span=$3
  # awk writes octal escapes and printf's %b turns them into bytes, since
  # not every awk can print a NUL byte.
  printf '%b' "$(awk -v x="$seed" -v low="$low" -v span="$span" 'BEGIN {
    for (i = 0; i < 1000; i++) {
      x = (16807 * x) % 2147483647
      printf "\\0%03o", low + int(x * span / 2147483647)
    }
  }')"
}

# Writes 1000 bytes of the given octal value.
constant_plane() {
  head -c 1000 /dev/zero | tr '\0' "\\$1"
}

mkdir "$tmp/sample" "$tmp/random" "$tmp/worst" "$tmp/sentinels"
cp examples/colors.bin examples/screen.bin "$tmp/sample/"
random_plane 20240601 0 16 >"$tmp/random/colors.bin"
random_plane 19700101 32 95 >"$tmp/random/screen.bin"
constant_plane 005 >"$tmp/worst/colors.bin"
constant_plane 001 >"$tmp/worst/screen.bin"
# Every cell 0xFF but cell 0: the walk steps over 999 cells between stops.
{ printf '\005'; head -c 999 /dev/zero | tr '\0' '\377'; } >"$tmp/sentinels/colors.bin"
{ printf '\001'; head -c 999 /dev/zero | tr '\0' '\377'; } >"$tmp/sentinels/screen.bin"
for f in "$tmp"/*/*.bin; do
  size=$(wc -c <"$f")
  if ((size != 1000)); then
    echo "measure.sh: $f has $size bytes, not 1000" >&2
    exit 1
  fi
done

# measure NAME DIR PROGRAM: runs PROGRAM in DIR twice, under callgrind and
# under GNU time, checks that both runs exit 0, sets instructions and
# peak_rss, and prints the row, with the ratio to floor_instructions once
# that is set.
floor_instructions=
measure() {
  local name=$1 dir=$2 program=$3 status
  local log="$tmp/log-${name//[^A-Za-z0-9]/_}"
  status=0
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" \
    >"$log.out" 2>"$log.callgrind") || status=$?
  if ((status != 0)); then
    echo "measure.sh: $name: exit status $status under callgrind" >&2
    cat "$log.callgrind" >&2
    exit 1
  fi
  instructions=$(awk '/Collected :/ { print $NF }' "$log.callgrind")
  if [[ -z "$instructions" ]]; then
    echo "measure.sh: $name: callgrind reported no instruction count" >&2
    cat "$log.callgrind" >&2
    exit 1
  fi
  status=0
  (cd "$dir" && /usr/bin/time -f %M -o "$log.rss" "$program" >"$log.out") ||
    status=$?
  if ((status != 0)); then
    echo "measure.sh: $name: exit status $status" >&2
    exit 1
  fi
  peak_rss=$(tail -n 1 "$log.rss")
  printf '| %s | %s | %s | %s |\n' "$name" "$instructions" \
    "$(ratio "$instructions" "$floor_instructions")" "$peak_rss"
}

# ratio A B: A / B to two places, or nothing without B.
ratio() {
  if [[ -n "$2" ]]; then
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
  fi
}

# The floor is measured first, for the ratios; its row comes third. It
# runs in a folder of its own on the worst case's planes.
mkdir "$tmp/floor"
cp "$tmp/worst/colors.bin" "$tmp/worst/screen.bin" "$tmp/floor/"
measure "I/O floor, static" "$tmp/floor" "$tmp/io-floor" >/dev/null
floor_instructions=$instructions

echo '| run | instructions | × I/O floor | peak RSS (KiB) |'
echo '|---|---:|---:|---:|'
measure "empty C program" "$tmp" "$tmp/empty"
measure "empty C program, static" "$tmp" "$tmp/empty-static"
measure "I/O floor, static" "$tmp/floor" "$tmp/io-floor"
over=()
for screen in sample random worst sentinels; do
  case $screen in
    worst) label="worst case" ;;
    sentinels) label="0xFF but cell 0" ;;
    *) label=$screen ;;
  esac
  measure "$label" "$tmp/$screen" "$encoder"
  if [[ $screen == worst ]]; then
    worst_instructions=$instructions
  elif ((instructions > ROW_CEILINGS[$screen])); then
    over+=("$label: $instructions instructions, over its ceiling of ${ROW_CEILINGS[$screen]}")
  fi
  # "bits" may rightly be empty; "rle3" always holds at least one code.
  if [[ ! -f "$tmp/$screen/bits" || ! -s "$tmp/$screen/rle3" ]]; then
    echo "measure.sh: $label: bits or rle3 not written" >&2
    exit 1
  fi
done

echo
if ((worst_instructions <= WORST_CASE_BUDGET)); then
  echo "Worst case: $worst_instructions instructions, within the budget of $WORST_CASE_BUDGET."
else
  over+=("worst case: $worst_instructions instructions, over the budget of $WORST_CASE_BUDGET")
fi

# Wall time of whole runs, worst case, encoder against floor: each in the
# folder of the planes, replacing the files its previous run left, with
# standard output thrown away. A busy machine drifts, so the runs go in
# rounds that take the two programs in turn, each first in every other
# round. Printed: the ratio of the mean times over all rounds, with its
# spread from the two standard deviations as hyperfine's own summary has
# it, and the lowest and highest ratio of a round.
readonly WALL_ROUNDS=6 WALL_RUNS=200
echo
if ! command -v hyperfine >/dev/null 2>&1; then
  echo "Wall time: skipped, hyperfine is missing (Debian package hyperfine)."
  echo "measure.sh: hyperfine is missing: no wall-time comparison" >&2
else
  for ((round = 1; round <= WALL_ROUNDS; ++round)); do
    programs=(--command-name encoder "$encoder" --command-name floor "$tmp/io-floor")
    if ((round % 2 == 0)); then
      programs=(--command-name floor "$tmp/io-floor" --command-name encoder "$encoder")
    fi
    (cd "$tmp/floor" && hyperfine -N --style none --warmup 20 --runs "$WALL_RUNS" \
      --export-csv "$tmp/wall-$round.csv" "${programs[@]}") >&2
  done
  # Each CSV row: command,mean,stddev,median,user,system,min,max (seconds).
  awk -F, -v rounds="$WALL_ROUNDS" -v runs="$WALL_RUNS" '
    FNR == 1 { ++round; next }
    {
      mean[round, $1] = $2
      # Sums over all runs, for the mean and variance of all rounds.
      sum[$1] += $2; squares[$1] += $3 ^ 2 + $2 ^ 2
    }
    END {
      lo = hi = mean[1, "encoder"] / mean[1, "floor"]
      for (r = 2; r <= rounds; ++r) {
        x = mean[r, "encoder"] / mean[r, "floor"]
        if (x < lo) lo = x
        if (x > hi) hi = x
      }
      em = sum["encoder"] / rounds; es = sqrt(squares["encoder"] / rounds - em ^ 2)
      fm = sum["floor"] / rounds; fs = sqrt(squares["floor"] / rounds - fm ^ 2)
      ratio = em / fm
      spread = ratio * sqrt((es / em) ^ 2 + (fs / fm) ^ 2)
      printf "Wall time, worst case, %d rounds of %d runs each (mean ± standard deviation): encoder %.0f ± %.0f µs, I/O floor %.0f ± %.0f µs.\n",
        rounds, runs, em * 1e6, es * 1e6, fm * 1e6, fs * 1e6
      printf "Encoder / I/O floor: %.2f ± %.2f (rounds from %.2f to %.2f).\n", ratio, spread, lo, hi
    }' "$tmp"/wall-*.csv
fi

if ((${#over[@]} > 0)); then
  printf 'measure.sh: %s\n' "${over[@]}" >&2
  exit 1
fi
