#!/usr/bin/env bash
# Measures whole runs of screen-encoder: the instructions a run executes,
# process start included (callgrind), and its peak resident size (GNU time),
# on the sample screen, a random one, the worst case and a plane of 0xFF,
# next to an empty C program that shows what process start alone costs.
# Prints a markdown table and fails if the worst case is over its
# instruction budget.
#
# Run from the repository root: bash scripts/measure.sh
# Needs: cmake, a C++ compiler, cc, valgrind, awk and GNU time at
# /usr/bin/time (Debian packages cmake, g++, gcc, valgrind, time).

set -euo pipefail

# A whole run, worst case, may execute no more instructions than this.
readonly WORST_CASE_BUDGET=500000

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
# The programs link statically, so a static empty program is their floor.
cc -O2 -static -o "$tmp/empty-static" "$tmp/empty.c"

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
# under GNU time, checks that both runs exit 0, and sets instructions and
# peak_rss.
measure() {
  local name=$1 dir=$2 program=$3 status
  status=0
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" \
    >"$tmp/$name.out" 2>"$tmp/$name.callgrind") || status=$?
  if ((status != 0)); then
    echo "measure.sh: $name: exit status $status under callgrind" >&2
    cat "$tmp/$name.callgrind" >&2
    exit 1
  fi
  instructions=$(awk '/Collected :/ { print $NF }' "$tmp/$name.callgrind")
  if [[ -z "$instructions" ]]; then
    echo "measure.sh: $name: callgrind reported no instruction count" >&2
    cat "$tmp/$name.callgrind" >&2
    exit 1
  fi
  status=0
  (cd "$dir" && /usr/bin/time -f %M -o "$tmp/$name.rss" "$program" >"$tmp/$name.out") ||
    status=$?
  if ((status != 0)); then
    echo "measure.sh: $name: exit status $status" >&2
    exit 1
  fi
  peak_rss=$(tail -n 1 "$tmp/$name.rss")
  printf '| %s | %s | %s |\n' "$name" "$instructions" "$peak_rss"
}

echo '| run | instructions | peak RSS (KiB) |'
echo '|---|---:|---:|'
measure "empty C program" "$tmp" "$tmp/empty"
measure "empty C program, static" "$tmp" "$tmp/empty-static"
for screen in sample random worst sentinels; do
  case $screen in
    worst) label="worst case" ;;
    sentinels) label="0xFF but cell 0" ;;
    *) label=$screen ;;
  esac
  measure "$label" "$tmp/$screen" "$encoder"
  [[ $screen == worst ]] && worst_instructions=$instructions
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
  echo "Worst case: $worst_instructions instructions, over the budget of $WORST_CASE_BUDGET."
  exit 1
fi
