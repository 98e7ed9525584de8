#!/usr/bin/env bash
# Throughput and memory of ZDRUP3 on a large version 2 data file.
#
# A 64 MiB version 2 file (a mix of @IFSEC, @IFTIME, angle-bracket and plain
# lines, CR LF) is made on a tmpfs (/dev/shm) and converted by zdrup3, which
# is answered Y through a pseudo-terminal: the program reads its key from the
# controlling terminal, so it runs in a session of its own with the pty as
# that terminal, and the key is sent once the question "(Y/N)? " has shown
# on its standard output (which is read, then thrown away). The same run
# times `cat` copying the file and a sed script that makes the same rewrite,
# on the same file; the sed output is checked to be byte for byte what
# zdrup3 wrote. The input is made afresh, outside the timed part, before
# every zdrup3 run, since zdrup3 converts in place.
#
# Printed: zdrup3/cat and sed/zdrup3 (best of REPS runs each; default 5, sed
# SED_REPS, default 3), and zdrup3's peak memory (max RSS) for a 1 KiB and a
# 64 MiB input.
#
# Usage: bench/zdrup3.sh [BUILD_DIR]
#   BUILD_DIR is the CMake build directory holding converters/zdrup3
#   (default: build/ in the source tree). This script builds nothing; build
#   first, e.g. `make build` or a Release build of your own.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
zdrup3=$(cd "$build" && pwd)/converters/zdrup3
[ -x "$zdrup3" ] || { echo "no zdrup3 in $build/converters; build it first" >&2; exit 2; }

shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/zdrup3-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$zdrup3" "$work" "${REPS:-5}" "${SED_REPS:-3}" <<'EOF'
import os, random, sys, time

zdrup3, work, reps, sed_reps = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
MiB = 1 << 20
os.chdir(work)

# ---- the input ------------------------------------------------------------

def make_lines(rng):
    n, name = rng.randint(1, 250), rng.choice(["Welcome", "caller", "Sysop", "menu", "<NAME>"])
    kinds = [
        f"@IFSEC {n} Welcome back, {name}!",
        f"@ifsec ~{n} Sysop menu follows",
        f"@IFTIME {n} Your time is nearly up",
        f"@IFTIME ~{n} Bye for now",
        f"Press <Enter> to go on, <Esc> to stop",
        f"\"You have {n} minutes > {n // 2} used",
        f"\"This is line {n} of the welcome script, nothing to change here.",
        f"'Plain text for the caller, {name}",
        f"=GOTO LABEL{n}",
        f"",
    ]
    return rng.choice(kinds)

def make_input(size):
    rng = random.Random(1991)
    block = bytearray()
    while len(block) < MiB:
        block += make_lines(rng).encode("ascii") + b"\r\n"
    data = bytes(block) * (size // MiB) if size >= MiB else bytes(block)
    if size < MiB:  # cut after the last whole line within size
        data = data[: data.rindex(b"\r\n", 0, size) + 2]
    return data

V3_ID = b";3 ZANDREL(tm)/Door command data file version ID"

# The same rewrite as ZDRUP3, for sed: the version ID line first, the first
# < and the first > of a line to braces, then the @IFSEC and @IFTIME rows;
# the command words in any letter case, code-page 437 accented letters that
# fold to I and E included.
I, E = b"[Ii\x8b\x8c\x8d\xa1]", b"[Ee\x88\x89\x8a]"
IFSEC = b"@" + I + b"[Ff][Ss]" + E + b"[Cc] "
IFTIME = b"@" + I + b"[Ff][Tt]" + I + b"[Mm]" + E + b" "
SED_SCRIPT = b"\n".join([
    b"1i\\", V3_ID + b"\r",
    b"s/</{/", b"s/>/}/",
    b"t rows", b":rows",
    b"s/^\\(" + IFSEC + b"\\)~/\\1</", b"t",
    b"s/^\\(" + IFSEC + b"\\)/\\1~</", b"t",
    b"s/^\\(" + IFTIME + b"\\)~/\\1>/", b"t",
    b"s/^\\(" + IFTIME + b"\\)/\\1~>/",
]) + b"\n"
with open("rewrite.sed", "wb") as f:
    f.write(SED_SCRIPT)

def write_input(data):
    for name in ("BENCH.DAT", "BENCH.NEW", "BENCH.V2"):
        if os.path.exists(name):
            os.unlink(name)
    with open("BENCH.DAT", "wb") as f:
        f.write(data)

# ---- running the programs -------------------------------------------------

def run(argv, stdout_path, env=None):
    """Runs argv with stdout to a file; returns the seconds it took."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(fd, 1)
            os.execve(argv[0], argv, env or os.environ)
        finally:
            os._exit(127)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed: {status}")
    return elapsed

GNU_TIME = "/usr/bin/time"

def run_zdrup3(measure_memory=False):
    """zdrup3 BENCH, Y typed on its terminal; returns seconds, or with
    measure_memory zdrup3's max RSS in KiB. The peak is taken by GNU time,
    because a child forked from this Python process starts out with
    Python's own resident size, which its rusage would report instead."""
    argv = [zdrup3, "bench"]
    if measure_memory:
        argv = [GNU_TIME, "-f", "%M", "-o", "rss.txt"] + argv
    master, slave = os.openpty()
    slave_name = os.ttyname(slave)
    out_r, out_w = os.pipe()
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            tty = os.open(slave_name, os.O_RDWR)  # becomes the controlling terminal
            os.dup2(tty, 0)
            os.dup2(out_w, 1)
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 2)
            for fd in (master, slave, out_r, out_w, tty, devnull):
                if fd > 2:
                    os.close(fd)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    os.close(slave)
    os.close(out_w)
    seen, answered = b"", False
    while True:
        chunk = os.read(out_r, 65536)
        if not chunk:
            break
        if not answered:
            seen += chunk
            if b"(Y/N)? " in seen:
                os.write(master, b"y")
                answered = True
        # everything after the question is thrown away, as into /dev/null
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(out_r)
    os.close(master)
    if not answered or os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"zdrup3 failed (answered={answered}, status={status})")
    if not measure_memory:
        return elapsed
    with open("rss.txt") as f:
        return int(f.read().split()[-1])

cat = "/bin/cat" if os.path.exists("/bin/cat") else "/usr/bin/cat"
sed = "/bin/sed" if os.path.exists("/bin/sed") else "/usr/bin/sed"
c_env = dict(os.environ, LC_ALL="C")

def peak_memory(data):
    """zdrup3's largest max RSS over a few runs on data, in KiB, or None."""
    if not os.access(GNU_TIME, os.X_OK):
        return None
    peak = 0
    for _ in range(3):
        write_input(data)
        peak = max(peak, run_zdrup3(measure_memory=True))
    return peak

# ---- 64 MiB ---------------------------------------------------------------

big = make_input(64 * MiB)
lines = big.count(b"\r\n")
write_input(big)

# The sed script must make exactly what zdrup3 makes.
run([sed, "-f", "rewrite.sed", "BENCH.DAT"], "sed.out", c_env)
run_zdrup3()
with open("BENCH.DAT", "rb") as a, open("sed.out", "rb") as b:
    if a.read() != b.read():
        sys.exit("sed output differs from zdrup3 output: the benchmark is not comparing like with like")
with open("BENCH.V2", "rb") as f:
    if f.read() != big:
        sys.exit("BENCH.V2 does not hold the old file")

# Alternate the programs, so a noisy spell on the machine hits all three.
z_times, c_times, s_times = [], [], []
for i in range(reps):
    write_input(big)  # not timed
    z_times.append(run_zdrup3())
    write_input(big)
    c_times.append(run([cat, "BENCH.DAT"], "cat.out"))
    if i < sed_reps:
        s_times.append(run([sed, "-f", "rewrite.sed", "BENCH.DAT"], "sed.out", c_env))
z, c, s = min(z_times), min(c_times), min(s_times)

# ---- peak memory, 1 KiB and 64 MiB ----------------------------------------

small = make_input(1024)
small_rss, big_rss = peak_memory(small), peak_memory(big)

print(f"input: 64 MiB, {lines} lines, on {os.path.dirname(work) or work}")
print(f"zdrup3  best {z * 1e3:8.1f} ms  ({64 / z:7.1f} MiB/s)")
print(f"cat     best {c * 1e3:8.1f} ms  ({64 / c:7.1f} MiB/s)")
print(f"sed     best {s * 1e3:8.1f} ms  ({64 / s:7.1f} MiB/s)")
print(f"ratio zdrup3/cat: {z / c:6.2f}  (target <= 3)")
print(f"ratio sed/zdrup3: {s / z:6.2f}  (target >= 10)")
if small_rss is None:
    print(f"zdrup3 peak memory: not measured ({GNU_TIME} is missing)")
else:
    print(f"zdrup3 peak memory (max RSS): 1 KiB input {small_rss} KiB, 64 MiB input {big_rss} KiB, "
          f"difference {big_rss - small_rss} KiB  (target <= 1024)")
EOF
