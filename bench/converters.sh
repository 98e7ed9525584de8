#!/usr/bin/env bash
# Throughput and memory of ZDRUP3 and ZDRUP2 on large data files.
#
# Two sets of inputs are made on a tmpfs (/dev/shm), each a 64 MiB version 2
# file and a 64 MiB version 1 file, CR LF: a mix of lines (@IFSEC, @IFTIME,
# angle-bracket and plain lines; every line kind), and short lines of about
# 30 bytes, half of them @IFSEC and @IFTIME rows (most of them changed, in
# version 1). Each round runs, in turn and each timed on its own, for each
# set: zdrup3 on the version 2 file, cat copying it, the equivalent sed
# script, zdrup2 on the version 1 file, cat copying that; the order of the
# ten rotates from round to round. Before every run, and
# outside its timing, its output files are removed and its input is written
# afresh (a file just written costs more to read than one that has rested,
# so cat and sed read a fresh copy, as the converters do). cat runs directly,
# without a shell, with standard output on a file of the tmpfs. The
# converters are answered Y through a pseudo-terminal: they read their key
# from the controlling terminal, so each runs in a session of its own with
# the pty as that terminal, and the key is sent once "(Y/N)? " has shown on
# its standard output (which is read, then thrown away).
#
# Printed: per-round ratios zdrup3/cat, zdrup2/cat and sed/zdrup3 of each
# set, as their
# median with the lowest and highest round (the spread), and peak memory
# (max RSS, GNU time) of both converters for a 1 KiB and a 64 MiB input. The
# sed output is checked once for each set to be byte for byte what zdrup3
# writes. When the build has the benchmark's tool (-DZDR_BENCH=ON), each way
# of the chunk pass this processor has, and the line-at-a-time reference,
# is timed on the same files as well.
#
# Usage: bench/converters.sh [BUILD_DIR]
#   BUILD_DIR is the CMake build directory holding zdrup3/zdrup3 and
#   zdrup2/zdrup2 (default: build/ in the source tree). This script
#   builds nothing; build first, e.g. a Release build of your own.
#   ROUNDS (default 9, at least 9 for figures worth quoting) sets the rounds.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
for p in zdrup3 zdrup2; do
  [ -x "$build/$p/$p" ] || { echo "no $p in $build/$p; build it first" >&2; exit 2; }
done

shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/converters-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

ways_tool=""
[ -x "$build/bench/zdr_pass_ways" ] && ways_tool="$build/bench/zdr_pass_ways"
python3 "$here/bench/converters.py" "$build" "$work" "${ROUNDS:-9}" "$ways_tool"
