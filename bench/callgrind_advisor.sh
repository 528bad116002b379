#!/bin/sh
# Counts with callgrind the instructions of a whole run of screen-advisor
# and of screen-encoder on four screens: the sample, a random one, the worst
# case (every colour 5, every character 1) and the one whose every cell but
# cell 0 holds 0xFF, where the advisor codes each what-if again. Beside
# them, advise-brute (the bench preset's): the same advice with every
# what-if coded again. Each runs in a scratch folder with the inputs copied
# in. Run from the repository root after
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

printf '%-16s %10s %12s %7s %14s %7s\n' screen encoder advisor ratio brute-force ratio
for screen in sample:examples random-text:tests/fixtures/random-text \
  worst-case:tests/fixtures/worst-case only-cell-zero:tests/fixtures/only-cell-zero; do
  name="${screen%%:*}"
  mkdir "$work/$name"
  cp "$root/${screen#*:}/colors.bin" "$root/${screen#*:}/screen.bin" "$work/$name"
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
