#!/usr/bin/env bash
# How much a BBS pays for starting ZDRPICK instead of the door: 500 runs of
# `zdrpick -t` in a shell loop, against the same loop running /bin/true.
#
# Two lists, each with its own target: a clean list of 100 valid entries
# (at most 1.15 times /bin/true), and the same entries with 20 faulty lines
# (at most 1.5 times), so that every run of that one also appends 20 dated
# lines to zdr.err, as it would on a board with a damaged list.
#
# Usage: bench/zdrpick.sh [BUILD_DIR]
#   BUILD_DIR is the CMake build directory holding zdrpick/zdrpick
#   (default: build/ in the source tree). This script builds nothing; build
#   first, e.g. `make build` or a Release build of your own.
#
# Machines are shared and noisy, so the three loops run ROUNDS times
# (default 9), alternately, and the best and the median round of each are
# compared.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
zdrpick=$(cd "$build" && pwd)/zdrpick/zdrpick
runs=${RUNS:-500}
rounds=${ROUNDS:-9}
[ -x "$zdrpick" ] || { echo "no zdrpick in $build/zdrpick; build it first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zdrpick-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/clean" "$work/faulty"

# 100 entries of weights 1..100; the faulty list has a faulty line after
# every fifth entry: lines without a colon, lines that begin with a colon,
# and bad weights.
write_list() {  # write_list yes|no
  printf '# benchmark list: 100 entries\r\n'
  for i in $(seq 1 100); do
    printf 'FILE%03d.DAT:%d\r\n' "$i" "$i"
    if [ "$1" = yes ] && (( i % 5 == 0 )); then
      case $(( i / 5 % 4 )) in
        0) printf 'FILE%03d.DAT %d\r\n' "$i" "$i" ;;   # no colon
        1) printf ':%d\r\n' "$i" ;;                     # colon first
        2) printf 'FILE%03d.DAT:%d\r\n' "$i" $(( i + 100 )) ;;  # weight above 100
        3) printf 'FILE%03d.DAT:x%d\r\n' "$i" "$i" ;;  # not a number
      esac
    fi
  done
}
write_list no > "$work/clean/zdrpick.lst"
write_list yes > "$work/faulty/zdrpick.lst"

now() { echo "${EPOCHREALTIME/./}"; }  # microseconds

time_loop() {  # prints the microseconds that $runs runs of "$@" take
  local start end i
  start=$(now)
  for (( i = 0; i < runs; i++ )); do "$@" > /dev/null; done
  end=$(now)
  echo $(( end - start ))
}

for list in clean faulty; do  # warm the caches once, and check the lists
  (cd "$work/$list" && "$zdrpick" -t > /dev/null)
done
[ ! -e "$work/clean/zdr.err" ] || { echo "the clean list logged faults" >&2; exit 1; }
faults=$(wc -l < "$work/faulty/zdr.err")
[ "$faults" -eq 20 ] || { echo "expected 20 logged faults per run, got $faults" >&2; exit 1; }

clean_times=() faulty_times=() true_times=()
for (( r = 0; r < rounds; r++ )); do
  rm -f "$work/faulty/zdr.err"
  cd "$work/clean"
  clean_times+=("$(time_loop "$zdrpick" -t)")
  cd "$work/faulty"
  faulty_times+=("$(time_loop "$zdrpick" -t)")
  true_times+=("$(time_loop /bin/true)")
done
[ "$(wc -l < "$work/faulty/zdr.err")" -eq $(( 20 * runs )) ] || { echo "zdr.err is short" >&2; exit 1; }

python3 - "$runs" "${clean_times[*]}" "${faulty_times[*]}" "${true_times[*]}" <<'EOF'
import statistics, sys
runs = int(sys.argv[1])
clean, faulty, true = ([int(t) for t in arg.split()] for arg in sys.argv[2:5])
for name, times in (("clean list", clean), ("20 faulty lines", faulty), ("/bin/true", true)):
    print(f"{name:15}  {runs} runs: best {min(times) / 1e3:8.1f} ms  "
          f"median {statistics.median(times) / 1e3:8.1f} ms  ({min(times) / runs:.0f} us a run)")
for name, times, target in (("clean list", clean, 1.15), ("20 faulty lines", faulty, 1.5)):
    print(f"zdrpick/true, {name:15}: best {min(times) / min(true):.3f}  "
          f"median {statistics.median(times) / statistics.median(true):.3f}  (target <= {target})")
EOF
