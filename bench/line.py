#!/usr/bin/env python3
"""zdrbox's caller line: what zdrbox between the caller and DOSBox's modem
costs a key's round trip, how near the door's output comes to the line rate
it set, and what zdrbox spends while the line is idle.

Usage: bench/line.py [BUILD_DIR]
  BUILD_DIR is the CMake build directory holding zdrbox/zdrbox (default
  build/ in the source tree). It assembles the DOS test door from
  tests/dos/testdoor.asm with nasm, and needs dosbox and nasm on PATH.

The door is the test door in its caller mode: it sets its COM port to
115200 bits/s, 8N1 (11,520 bytes a second), writes its known block of 4,864
bytes and echoes every byte it receives.

- Round trip: the caller sends one byte and waits for its echo, KEYS times
  (default 200) a run, once back to back (each key as soon as the echo of
  the one before came) and once paced as a caller types (each key 2 to 12
  ms after that echo, at random). Through zdrbox the caller is zdrbox's standard input
  and output (a socket pair) and zdrbox carries the line; directly, this
  script takes DOSBox's dial itself, on a listener of its own, with DOSBox
  given zdrbox's own settings and DOS programs (recorded from a run of
  zdrbox with a stand-in emulator), and answers the modem as zdrbox does.
  The runs alternate, ROUNDS rounds (default 5) of one run of each kind;
  printed for each way: the median round trip of each kind over all keys,
  and the per-round ratio of the medians zdrbox/direct as the median with
  the lowest and the highest round.
- Output rate: the known block's bytes over the time from its first byte to
  its last, as the caller gets it through zdrbox, against 11,520 bytes a
  second.
- Idle: zdrbox's user and system time (from /proc) over IDLE seconds
  (default 10) while the door waits for a key, as a share of one processor;
  DOSBox's beside it, which emulates the PC all the while.
"""
import os
import random
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
ZDRBOX = os.path.join(BUILD, "zdrbox", "zdrbox")
DOOR_SOURCE = os.path.join(HERE, "..", "tests", "dos", "testdoor.asm")
DOSBOX = shutil.which("dosbox")
NASM = shutil.which("nasm")
KEYS = int(os.environ.get("KEYS", "200"))
ROUNDS = int(os.environ.get("ROUNDS", "5"))
IDLE = float(os.environ.get("IDLE", "10"))
LINE_RATE = 115200 / 10  # bytes a second: a start bit, 8 data bits, a stop bit
TICK = os.sysconf("SC_CLK_TCK")

ALPHABET = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789\r\n"
BLOCK = bytes(range(256)) + b"".join(b"LINE %02d " % i + ALPHABET for i in range(64))

if not os.path.exists(ZDRBOX):
    sys.exit(f"no zdrbox at {ZDRBOX}: build it first")
if DOSBOX is None or NASM is None:
    sys.exit("dosbox and nasm are needed on PATH (apt-get install dosbox nasm)")

work = tempfile.mkdtemp(prefix="zdrbox-line-bench.")
board = os.path.join(work, "bbs", "node 1")
door_dir = os.path.join(work, "doors", "test door")
home = os.path.join(work, "home")
for d in (board, door_dir, home):
    os.makedirs(d)
subprocess.run([NASM, "-f", "bin", "-o", os.path.join(door_dir, "DOOR.COM"), DOOR_SOURCE],
               check=True)
with open(os.path.join(board, "MAIN.DAT"), "wb") as f:
    f.write(b"the data\r\n")
with open(os.path.join(board, "CALLER.FLG"), "wb") as f:
    f.write(b"QW1")  # the end key Q, watching carrier, COM1
env = dict(os.environ, HOME=home, TMPDIR=work)
for name in ("SDL_VIDEODRIVER", "SDL_AUDIODRIVER"):
    env.pop(name, None)


def write_config(emulator_line):
    with open(os.path.join(board, "zdrbox.cfg"), "w") as f:
        f.write(emulator_line + "DOOR=../../doors/test door/DOOR.COM\nCALLER=STDIO\n")


# zdrbox's settings and DOS programs, recorded by a stand-in that dials nothing.
recorder = os.path.join(work, "record.sh")
saved = os.path.join(work, "saved")
with open(recorder, "w") as f:
    f.write('#!/bin/sh\ncp -R "$PWD" "$SAVED"\nenv | grep ^SDL_ > "$SAVED/env"\n')
os.chmod(recorder, 0o755)
write_config(f"EMULATOR={recorder}\n")
a, b = socket.socketpair()
subprocess.run([ZDRBOX, "MAIN.DAT"], cwd=board, env=dict(env, SAVED=saved), stdin=b, stdout=b)
a.close()
b.close()
os.remove(os.path.join(board, "zdr.err"))  # it came onto no line, as it was meant not to
conf = open(os.path.join(saved, "dosbox.conf"), "rb").read()
sdl = dict(line.split("=", 1) for line in open(os.path.join(saved, "env")).read().split())
direct_env = dict(env, **sdl)
write_config("")


def direct_conf(port):
    """zdrbox's settings with the script's own listener and the saved programs."""
    lines = []
    for line in conf.split(b"\r\n"):
        if line.startswith(b"mount y "):
            line = b'mount y "' + saved.encode() + b'"'
        elif b"ZDRDIAL.COM" in line:
            line = line[: line.index(b"127.0.0.1:")] + b"127.0.0.1:%d" % port
        lines.append(line)
    name = os.path.join(work, "direct.conf")
    with open(name, "wb") as f:
        f.write(b"\r\n".join(lines))
    return name


class Line:
    """The caller's end: through zdrbox, or DOSBox's modem answered directly."""

    def __init__(self, kind):
        self.kind = kind
        self.got = b""
        if kind == "zdrbox":
            self.sock, theirs = socket.socketpair()
            self.process = subprocess.Popen([ZDRBOX, "MAIN.DAT"], cwd=board, env=env,
                                            stdin=theirs, stdout=theirs)
            theirs.close()
        else:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            self.process = subprocess.Popen(
                [DOSBOX, "-noconsole", "-conf", direct_conf(listener.getsockname()[1])],
                cwd=saved, env=direct_env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            listener.settimeout(30)
            self.sock, _ = listener.accept()
            listener.close()
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.sock.sendall(b"\xff\xfb\x00")  # as zdrbox: binary, through the telnet filter
        self.last_sent = time.monotonic()

    def read_some(self, timeout):
        r, _, _ = select.select([self.sock], [], [], timeout)
        if not r:
            return b""
        data = self.sock.recv(65536)
        if not data:
            raise EOFError
        self.got += data
        return data

    def send(self, data):
        self.sock.sendall(data)
        self.last_sent = time.monotonic()

    def keep_up(self):
        # As zdrbox does: never a quarter of a second without a byte to the modem.
        if self.kind == "direct" and time.monotonic() - self.last_sent > 0.2:
            self.send(b"\xff\xf9")

    def block(self):
        """The known block; the times of its first and last bytes."""
        first = None
        while len(self.got) < len(BLOCK):
            if self.read_some(0.1) and first is None:
                first = time.perf_counter()
            self.keep_up()
        last = time.perf_counter()
        assert self.got[: len(BLOCK)] == BLOCK, self.kind
        self.got = self.got[len(BLOCK):]
        return first, last

    def round_trips(self, n, paced):
        times = []
        for i in range(n):
            key = b"abcdefghijklmnop"[i % 16:i % 16 + 1]
            if paced:
                # As a caller types: at a moment of its own, not in step
                # with DOSBox's millisecond.
                time.sleep(random.uniform(0.002, 0.012))
            start = time.perf_counter()
            self.send(key)
            while not self.got:
                self.read_some(1.0)
            times.append(time.perf_counter() - start)
            assert self.got == key, (self.kind, self.got)
            self.got = b""
        return times

    def end(self):
        self.send(b"Q")
        try:
            while True:
                self.read_some(5.0)
        except EOFError:
            pass
        self.sock.close()
        self.process.wait(timeout=30)


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def child_named(parent, name):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open(f"/proc/{entry}/stat").read()
            except OSError:
                continue
            if f"({name})" in stat and int(stat.rsplit(")", 1)[1].split()[1]) == parent:
                return int(entry)
    return None


try:
    ways = ("back to back", "paced")
    medians = {(k, w): [] for k in ("zdrbox", "direct") for w in ways}
    all_times = {(k, w): [] for k in ("zdrbox", "direct") for w in ways}
    ratios = {w: [] for w in ways}
    rates = []
    for r in range(ROUNDS):
        order = ("zdrbox", "direct") if r % 2 == 0 else ("direct", "zdrbox")
        for kind in order:
            line = Line(kind)
            first, last = line.block()
            if kind == "zdrbox":
                rates.append((len(BLOCK) - 1) / (last - first))
            for way in ways:
                times = line.round_trips(KEYS, way == "paced")
                all_times[kind, way] += times
                medians[kind, way].append(statistics.median(times))
            line.end()
        for way in ways:
            ratios[way].append(medians["zdrbox", way][-1] / medians["direct", way][-1])

    # zdrbox idle: the door waits for a key, nothing moves but the keep-alive.
    line = Line("zdrbox")
    line.block()
    dosbox = None
    while dosbox is None:
        dosbox = child_named(line.process.pid, "dosbox")
    before = cpu_seconds(line.process.pid), cpu_seconds(dosbox)
    start = time.monotonic()
    time.sleep(IDLE)
    elapsed = time.monotonic() - start
    after = cpu_seconds(line.process.pid), cpu_seconds(dosbox)
    line.end()

    version = subprocess.run([DOSBOX, "-version"], capture_output=True, text=True, env=direct_env)
    version = next((l for l in version.stdout.splitlines() if "version" in l), "?").strip()
    print(f"{version}; {ROUNDS} rounds of {KEYS} keys through zdrbox and directly")
    for way in ways:
        for kind in ("zdrbox", "direct"):
            m = medians[kind, way]
            print(f"round trip, {way:12s} {kind:7s}: median "
                  f"{statistics.median(all_times[kind, way]) * 1e3:6.2f} ms "
                  f"(rounds {min(m) * 1e3:.2f} .. {max(m) * 1e3:.2f})")
        q = ratios[way]
        print(f"ratio zdrbox/direct, {way}: median {statistics.median(q):.3f}  "
              f"(rounds {min(q):.3f} .. {max(q):.3f}; target <= 1.10)")
    rate = statistics.median(rates)
    print(f"door output: median {rate:.0f} bytes/s of {LINE_RATE:.0f} = {rate / LINE_RATE:.1%} "
          f"(runs {min(rates) / LINE_RATE:.1%} .. {max(rates) / LINE_RATE:.1%}; target >= 90%)")
    print(f"idle over {elapsed:.1f} s: zdrbox {(after[0] - before[0]) / elapsed:.2%} of a processor "
          f"(target < 1%), DOSBox {(after[1] - before[1]) / elapsed:.0%}")
finally:
    shutil.rmtree(work)
