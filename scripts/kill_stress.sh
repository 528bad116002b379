#!/usr/bin/env bash
# Kills screen-encoder with SIGKILL at random moments, on the disk of the
# build folder, and checks what each kill leaves. A round: new inputs go
# into the folder, of the one of two screens that the pair there does not
# code, and the encoder starts and is killed after a random 0 to MAX
# microseconds; the pair must then agree, that is screen-decoder accepts it
# or both files are the old pair's. Then a run with colors.bin missing must
# fail, put right what the kill left and leave a pair that agrees and no
# file but the four. Then STOPPED rounds of runs stopped instead (SIGSTOP)
# at a random moment, a second run started meanwhile, and the first let go
# on after a random 0 to 300 ms: both must end, the pair must agree, and no
# file but the four may be left. Prints the counts.
#
# Run from the repository root:
#   bash scripts/kill_stress.sh [ROUNDS [MAX [STOPPED]]]
# (defaults 1000 rounds, 3000 µs, 20 stopped rounds). Needs cmake, a C++
# compiler and cc.

set -euo pipefail

readonly rounds=${1:-1000} max_wait=${2:-3000} stopped_rounds=${3:-20}
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake --preset release >&2
cmake --build --preset release >&2
readonly encoder="$PWD/build/release/bin/screen-encoder"
readonly decoder="$PWD/build/release/bin/screen-decoder"

tmp="$(mktemp -d "$PWD/build/kill-stress-XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
cc -O2 -o "$tmp/kill_at_random" scripts/kill_at_random.c
work="$tmp/work"
mkdir "$work" "$tmp/a" "$tmp/b"
cp examples/colors.bin examples/screen.bin "$tmp/a/"
cp tests/fixtures/random-text/colors.bin tests/fixtures/random-text/screen.bin "$tmp/b/"
(cd "$tmp/a" && "$encoder" >/dev/null)
(cd "$tmp/b" && "$encoder" >/dev/null)
cp "$tmp/a/colors.bin" "$tmp/a/screen.bin" "$tmp/a/bits" "$tmp/a/rle3" "$work/"

# agrees: the decoder accepts the pair, or it is the old one.
agrees() {
  (cd "$work" && "$decoder" >/dev/null 2>&1) ||
    { cmp -s "$work/bits" "$tmp/old-bits" && cmp -s "$work/rle3" "$tmp/old-rle3"; }
}

killed=0 finished=0 torn_after_kill=0 torn_after_next=0 leftovers=0 finished_lines=0 undone_lines=0
left_after_kill=0
for ((round = 0; round < rounds; ++round)); do
  # The other screen than the pair in the folder codes, whether the last
  # kill let that pair be replaced or not.
  inputs="$tmp/a"
  cmp -s "$work/rle3" "$tmp/a/rle3" && inputs="$tmp/b"
  cp "$inputs/colors.bin" "$inputs/screen.bin" "$work/"
  cp "$work/bits" "$tmp/old-bits"
  cp "$work/rle3" "$tmp/old-rle3"
  (cd "$work" && "$tmp/kill_at_random" "$max_wait" "$encoder" >/dev/null 2>"$tmp/outcome")
  # The encoder's messages, if any, come before the outcome.
  case "$(tail -n 1 "$tmp/outcome")" in
    killed*) killed=$((killed + 1)) ;;
    *) finished=$((finished + 1)) ;;
  esac
  agrees || torn_after_kill=$((torn_after_kill + 1))
  others=$(cd "$work" && ls -A | grep -cvxE 'bits|rle3|colors\.bin|screen\.bin' || true)
  ((others == 0)) || left_after_kill=$((left_after_kill + 1))

  mv "$work/colors.bin" "$tmp/colors.bin"
  if (cd "$work" && "$encoder" >/dev/null 2>"$tmp/err"); then
    echo "kill_stress.sh: round $round: a run without colors.bin succeeded" >&2
    exit 1
  fi
  grep -q "^screen-encoder: finished the commit" "$tmp/err" && finished_lines=$((finished_lines + 1))
  grep -q "^screen-encoder: undid the commit" "$tmp/err" && undone_lines=$((undone_lines + 1))
  mv "$tmp/colors.bin" "$work/colors.bin"
  agrees || torn_after_next=$((torn_after_next + 1))
  others=$(cd "$work" && ls -A | grep -cvxE 'bits|rle3|colors\.bin|screen\.bin' || true)
  leftovers=$((leftovers + others))
done

# Stopped holders: the second run waits on the first's lock, or takes it
# first, or gives up after its wait; never does it commit under the first.
stopped_torn=0 stopped_left=0 second_gave_up=0
for ((round = 0; round < stopped_rounds; ++round)); do
  inputs="$tmp/a"
  cmp -s "$work/rle3" "$tmp/a/rle3" && inputs="$tmp/b"
  cp "$inputs/colors.bin" "$inputs/screen.bin" "$work/"
  (cd "$work" && exec "$encoder" >/dev/null 2>/dev/null) &
  first=$!
  sleep "0.00$((RANDOM % 3))$((RANDOM % 10))"
  kill -STOP "$first" 2>/dev/null || true
  (cd "$work" && exec "$encoder" >/dev/null 2>"$tmp/second-err") &
  second=$!
  sleep "0.$((RANDOM % 3))$((RANDOM % 10))"
  kill -CONT "$first" 2>/dev/null || true
  wait "$first" || true
  wait "$second" || true
  grep -q "cannot lock the current folder" "$tmp/second-err" && second_gave_up=$((second_gave_up + 1))
  (cd "$work" && "$decoder" >/dev/null 2>&1) || stopped_torn=$((stopped_torn + 1))
  others=$(cd "$work" && ls -A | grep -cvxE 'bits|rle3|colors\.bin|screen\.bin' || true)
  stopped_left=$((stopped_left + others))
done

echo "rounds: $rounds (killed during the run: $killed, ended before the kill: $finished)"
echo "pairs that disagree right after the kill: $torn_after_kill"
echo "kills that left files beside the four: $left_after_kill"
echo "next runs that finished a stopped commit: $finished_lines, that undid one: $undone_lines"
echo "pairs that disagree after the next run: $torn_after_next"
echo "files left beside the four after the next run: $leftovers"
echo "stopped rounds: $stopped_rounds (second runs that gave up waiting: $second_gave_up)"
echo "pairs that disagree after a stopped round: $stopped_torn"
echo "files left beside the four after a stopped round: $stopped_left"
((torn_after_next == 0 && leftovers == 0 && stopped_torn == 0 && stopped_left == 0))
