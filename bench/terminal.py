#!/usr/bin/env python3
"""What a terminal costs ZDRUP3: a 64 MiB conversion with standard output on
a pseudo-terminal, against the same conversion with standard output on a file.

Usage: bench/terminal.py [BUILD_DIR [OTHER_BUILD_DIR ...]]
  BUILD_DIR holds zdrup3/zdrup3 (default: build/ in the source tree); more
  build directories (another commit's, say) are measured in the same rounds.
  ROUNDS (default 9, at least 7 for figures worth quoting) sets the rounds.
  This script builds nothing; build first, e.g. a Release build of your own.

The input is a 64 MiB version 2 file of short lines (about 30 bytes: `@IFSEC`
and `@IFTIME` rows, angle brackets, plain and empty lines), so over two
million dots. Each round runs every program twice, once each way, in an
order that rotates from round to round; before every run, outside its
timing, the run's files are removed and its input is written afresh, on a
tmpfs (/dev/shm). Each run is a session of its own with a pseudo-terminal as
its controlling terminal, from which it reads its key; its standard output
is that terminal, read by this script as fast as it comes, or a file. The
time runs from the moment the key Y is typed until the program has ended
and, on the terminal, everything it wrote has been read: the conversion,
its dots, the counts and the exit, without the start and the question.

The same rounds time dd copying as many dots as the file has lines to the
terminal and to a file, in pieces of 8 KiB: what the bytes alone cost.

Printed for each program: both times (medians), the ratio terminal/file of
each round as the median with the lowest and the highest round, the same
for the processor time the program itself took (user and system, which the
load of other processes disturbs less), and, with strace on PATH, the
writes to standard output each way (one run each, not timed).
"""
import os
import random
import select
import shutil
import statistics
import sys
import tempfile
import time

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
builds = [os.path.abspath(b) for b in sys.argv[1:]] or [os.path.join(here, "build")]
rounds = int(os.environ.get("ROUNDS", "9"))
programs = [os.path.join(b, "zdrup3", "zdrup3") for b in builds]
for program in programs:
    if not os.access(program, os.X_OK):
        sys.exit(f"no {program}; build it first")
MiB = 1 << 20
QUESTION = b"(Y/N)? "


def make_input(size, seed):
    """`size` bytes of whole CR LF lines of a version 2 file."""
    rng = random.Random(seed)
    block = bytearray()
    while len(block) < MiB:
        n = rng.randint(1, 250)
        block += rng.choice([
            b"@IFSEC %d Welcome back, caller!" % n,
            b"@iftime ~%d Your time is nearly up" % n,
            b"Press <Enter> to go on, <Esc> to stop",
            b"\"You have %d minutes > %d used" % (n, n // 2),
            b"'Plain text for the caller, nothing to change",
            b"=GOTO LABEL%d" % n,
            b"",
        ]) + b"\r\n"
    return bytes(block) * (size // MiB)


def write_input(data):
    for name in ("T.DAT", "T.NEW", "T.V2", "OUT.TXT"):
        if os.path.exists(name):
            os.unlink(name)
    with open("T.DAT", "wb") as f:
        f.write(data)


def start(argv, on_terminal):
    """Starts argv in a session of its own on a fresh pseudo-terminal;
    returns its pid and the terminal's master side."""
    master, slave = os.openpty()
    slave_name = os.ttyname(slave)
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            tty = os.open(slave_name, os.O_RDWR)  # becomes the controlling terminal
            out = tty if on_terminal else os.open("OUT.TXT", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(tty, 0)
            os.dup2(out, 1)
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 2)
            os.closerange(3, 256)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    os.close(slave)
    return pid, master


def read_master(master, timeout):
    """What the terminal shows next; None after `timeout` seconds without
    any; b"" once no process holds the terminal any longer."""
    ready, _, _ = select.select([master], [], [], timeout)
    if not ready:
        return None
    try:
        return os.read(master, 1 << 16)
    except OSError:  # EIO
        return b""


def run_once(argv, on_terminal, asks=True):
    """One run; returns the seconds from the key (from the start where it
    asks for none) to the end, and the processor seconds it took."""
    begin = time.perf_counter()
    pid, master = start(argv, on_terminal)
    seen, deadline = b"", time.monotonic() + 60
    while asks and QUESTION not in seen:  # the question shows before the program waits
        if time.monotonic() > deadline:
            sys.exit(f"no question within 60 s: {seen[-200:]!r}")
        if on_terminal:
            chunk = read_master(master, 1.0)
            if chunk == b"":
                sys.exit(f"{argv[0]} ended before its question: {seen!r}")
            seen += chunk or b""
        else:
            time.sleep(0.001)
            if os.path.exists("OUT.TXT"):
                with open("OUT.TXT", "rb") as f:
                    seen = f.read()
    if asks:
        begin = time.perf_counter()
        os.write(master, b"y")
    while True:  # the terminal is read until it is closed, the file never is
        chunk = read_master(master, 60.0)
        if chunk is None:
            sys.exit(f"{argv[0]} showed nothing for 60 s")
        if chunk == b"":
            break
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - begin
    os.close(master)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed: {status}")
    return elapsed, usage.ru_utime + usage.ru_stime


def count_writes(program, data, on_terminal):
    """The writes to standard output of one run, counted by strace."""
    strace = shutil.which("strace")
    if strace is None:
        return None
    write_input(data)
    log = os.path.abspath("strace.log")
    run_once([strace, "-o", log, "-e", "trace=write", "-e", "signal=none", program, "T"],
             on_terminal)
    with open(log) as f:
        return sum(1 for line in f if line.startswith("write(1,"))


def spread(values):
    return f"median {statistics.median(values):5.2f}  (rounds {min(values):.2f} .. {max(values):.2f})"


def main():
    shm = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="terminal-bench.", dir=shm)
    try:
        os.chdir(work)
        data = make_input(64 * MiB, 1991)
        # What the dots alone cost: the same number of bytes copied by dd
        # in pieces of 8 KiB, timed from its start.
        with open("DOTS", "wb") as f:
            f.write(b"." * data.count(b"\r\n"))
        dd = shutil.which("dd")
        runs = [(program, on_terminal) for program in programs + ([dd] if dd else [])
                for on_terminal in (True, False)]
        wall = {run: [] for run in runs}
        cpu = {run: [] for run in runs}
        load_before = os.getloadavg()
        for r in range(rounds):
            for k in range(len(runs)):
                program, on_terminal = runs[(r + k) % len(runs)]
                write_input(data)
                if program == dd:
                    argv = [dd, "if=DOTS", "bs=8192", "status=none"]
                    seconds, processor = run_once(argv, on_terminal, asks=False)
                else:
                    seconds, processor = run_once([program, "T"], on_terminal)
                wall[(program, on_terminal)].append(seconds)
                cpu[(program, on_terminal)].append(processor)
        load_after = os.getloadavg()
        lines = data.count(b"\r\n")
        print(f"zdrup3 on 64 MiB ({lines} lines), from the key to the end, "
              f"{rounds} alternated rounds")
        print(f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f} (1 min); "
              f"{os.cpu_count()} CPUs seen")
        for program in programs + ([dd] if dd else []):
            shown, filed = (program, True), (program, False)
            print(program if program != dd else f"dd: the dots alone, {lines} bytes, from its start")
            print(f"  terminal median {statistics.median(wall[shown]) * 1e3:7.1f} ms, "
                  f"file {statistics.median(wall[filed]) * 1e3:7.1f} ms")
            target = "" if program == dd else "  target <= 1.1"
            print(f"  terminal/file            {spread([t / f for t, f in zip(wall[shown], wall[filed])])}"
                  + target)
            print(f"  processor: terminal {statistics.median(cpu[shown]) * 1e3:.1f} ms, "
                  f"file {statistics.median(cpu[filed]) * 1e3:.1f} ms; terminal/file "
                  f"{spread([t / f for t, f in zip(cpu[shown], cpu[filed])])}")
            if program == dd:
                continue
            writes = (count_writes(program, data, True), count_writes(program, data, False))
            if writes[0] is not None:
                print(f"  writes to standard output: terminal {writes[0]}, file {writes[1]}")
    finally:
        os.chdir("/")
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
