#!/usr/bin/env bash
# How much a BBS pays for starting ZDRPICK instead of the door: 500 runs of
# `zdrpick -t` in a shell loop, against the same loop running /bin/true.
#
# The list holds 100 valid entries and 20 faulty lines, so every run also
# appends 20 dated lines to zdr.err, as it would on a live board.
#
# Usage: bench/zdrpick.sh [BUILD_DIR]
#   BUILD_DIR is the CMake build directory holding selector/zdrpick
#   (default: build/ in the source tree). This script builds nothing; build
#   first, e.g. `make build` or a Release build of your own.
#
# Machines are shared and noisy, so both loops run ROUNDS times (default 9),
# alternately, and the best and the median round of each are compared.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
zdrpick=$(cd "$build" && pwd)/selector/zdrpick
runs=${RUNS:-500}
rounds=${ROUNDS:-9}
[ -x "$zdrpick" ] || { echo "no zdrpick in $build/selector; build it first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zdrpick-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 100 entries of weights 1..100, with a faulty line after every fifth entry:
# lines without a colon, lines that begin with a colon, and bad weights.
{
  printf '# benchmark list: 100 entries, 20 faulty lines\r\n'
  for i in $(seq 1 100); do
    printf 'FILE%03d.DAT:%d\r\n' "$i" "$i"
    if (( i % 5 == 0 )); then
      case $(( i / 5 % 4 )) in
        0) printf 'FILE%03d.DAT %d\r\n' "$i" "$i" ;;   # no colon
        1) printf ':%d\r\n' "$i" ;;                     # colon first
        2) printf 'FILE%03d.DAT:%d\r\n' "$i" $(( i + 100 )) ;;  # weight above 100
        3) printf 'FILE%03d.DAT:x%d\r\n' "$i" "$i" ;;  # not a number
      esac
    fi
  done
} > "$work/zdrpick.lst"

now() { echo "${EPOCHREALTIME/./}"; }  # microseconds

time_loop() {  # prints the microseconds that $runs runs of "$@" take
  local start end i
  start=$(now)
  for (( i = 0; i < runs; i++ )); do "$@" > /dev/null; done
  end=$(now)
  echo $(( end - start ))
}

cd "$work"
"$zdrpick" -t > /dev/null   # warm the caches once
faults=$(wc -l < zdr.err)
[ "$faults" -eq 20 ] || { echo "expected 20 logged faults per run, got $faults" >&2; exit 1; }

pick_times=() true_times=()
for (( r = 0; r < rounds; r++ )); do
  rm -f zdr.err
  pick_times+=("$(time_loop "$zdrpick" -t)")
  true_times+=("$(time_loop /bin/true)")
done
[ "$(wc -l < zdr.err)" -eq $(( 20 * runs )) ] || { echo "zdr.err is short" >&2; exit 1; }

python3 - "$runs" "${pick_times[*]}" "${true_times[*]}" <<'EOF'
import statistics, sys
runs = int(sys.argv[1])
pick = [int(t) for t in sys.argv[2].split()]
true = [int(t) for t in sys.argv[3].split()]
print(f"zdrpick -t, {runs} runs: best {min(pick) / 1e3:8.1f} ms  median {statistics.median(pick) / 1e3:8.1f} ms")
print(f"/bin/true,  {runs} runs: best {min(true) / 1e3:8.1f} ms  median {statistics.median(true) / 1e3:8.1f} ms")
print(f"per run: zdrpick {min(pick) / runs:.0f} us, /bin/true {min(true) / runs:.0f} us (best rounds)")
print(f"ratio zdrpick/true: best {min(pick) / min(true):.3f}  median {statistics.median(pick) / statistics.median(true):.3f}  (target <= 1.15)")
EOF
