#!/bin/sh
# Measures --blank 32 --optimize on the screens designer_screens.py makes
# against anneal-blanks, a search by annealing with restarts whose every
# candidate is coded whole: for each screen the size before, the
# optimizer's, the annealing's (1,000,000 candidates) and the optimizer's
# cost in encoder runs (callgrind). Run from the repository root after
#   cmake --workflow --preset release && cmake --workflow --preset bench
# Usage: bench/optimize_vs_anneal.sh [folder of the programs [folder of anneal-blanks]]
set -eu
bin="$(cd "${1:-build/release/bin}" && pwd)"
anneal="$(cd "${2:-build/bench/bin}" && pwd)/anneal-blanks"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 bench/designer_screens.py "$work"
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
printf '%-14s %7s %9s %9s %7s\n' screen before optimize anneal runs
for folder in "$work"/*/; do
  cd "$folder"
  line=$("$bin/screen-advisor" --blank 32 --optimize --top 0 | head -1)
  before=$(echo "$line" | sed -n 's/.*from \([0-9]*\) to.*/\1/p')
  after=$(echo "$line" | sed -n 's/.* to \([0-9]*\) bits.*/\1/p')
  annealed=$("$anneal" 32 1000000)
  runs=$(awk "BEGIN { printf \"%.1f\", $(count "$bin/screen-advisor" --blank 32 --optimize) / \
    $(count "$bin/screen-encoder") }")
  printf '%-14s %7s %9s %9s %7s\n' "$(basename "$folder")" "$before" "$after" "$annealed" "$runs"
done
