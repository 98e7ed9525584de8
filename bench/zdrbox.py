#!/usr/bin/env python3
"""What zdrbox adds to a door start: zdrbox starting the DOS test door under
DOSBox, against DOSBox started directly with the same arguments.

Usage: bench/zdrbox.py [BUILD_DIR]
  BUILD_DIR is the CMake build directory holding zdrbox/zdrbox (default
  build/ in the source tree). This script builds nothing but its input, the
  DOS test door, which it assembles from tests/dos/testdoor.asm with nasm.
  It needs dosbox and nasm on PATH.

A board directory and a door directory are made in a scratch directory. One
run of zdrbox with a recording stand-in emulator gives the arguments and the
configuration file zdrbox hands DOSBox; the direct runs give DOSBox a copy
of that file by the same name in a directory of their own, as zdrbox's run
has it, the same environment (SDL's dummy drivers) and the same output
(/dev/null). Each run starts DOSBox, which runs the door and
ends; the door's output file is checked after every run.

Machines are shared and noisy, so the two kinds run in ROUNDS rounds
(default 9) of RUNS runs each (default 5), alternately, the first kind
changing from round to round; printed are the per-round ratios
zdrbox/direct as the median with the lowest and the highest round.
"""
import os
import shutil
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
RUNS = int(os.environ.get("RUNS", "5"))
ROUNDS = int(os.environ.get("ROUNDS", "9"))
EXPECTED = b"TAIL=[ MAIN.DAT -N\r]\r\nDIR=C:\\\r\nOPEN=YES\r\n"

if not os.path.exists(ZDRBOX):
    sys.exit(f"no zdrbox at {ZDRBOX}: build it first")
if DOSBOX is None or NASM is None:
    sys.exit("dosbox and nasm are needed on PATH (apt-get install dosbox nasm)")

work = tempfile.mkdtemp(prefix="zdrbox-bench.")
board = os.path.join(work, "bbs", "node 1")
door_dir = os.path.join(work, "doors", "test door")
home = os.path.join(work, "home")
for d in (board, door_dir, home):
    os.makedirs(d)
subprocess.run([NASM, "-f", "bin", "-o", os.path.join(door_dir, "DOOR.COM"), DOOR_SOURCE],
               check=True)
with open(os.path.join(board, "MAIN.DAT"), "wb") as f:
    f.write(b"the data\r\n")

env = dict(os.environ, HOME=home)
for name in ("SDL_VIDEODRIVER", "SDL_AUDIODRIVER"):
    env.pop(name, None)


def write_config(emulator_line):
    with open(os.path.join(board, "zdrbox.cfg"), "w") as f:
        f.write(emulator_line + "DOOR=../../doors/test door/DOOR.COM\n")


# The arguments and files zdrbox gives DOSBox, recorded by a stand-in.
recorder = os.path.join(work, "record.sh")
saved = os.path.join(work, "saved")
os.makedirs(saved)
with open(recorder, "w") as f:
    f.write('#!/bin/sh\nprintf "%s\\n" "$@" > "$SAVED/args"\n'
            'n=0; for a in "$@"; do case $a in *.conf) n=$((n+1)); cp "$a" "$SAVED/$n.conf";; esac; done\n'
            'env | grep ^SDL_ > "$SAVED/env"\n')
os.chmod(recorder, 0o755)
write_config(f"EMULATOR={recorder}\n")
subprocess.run([ZDRBOX, "MAIN.DAT", "-N"], cwd=board, env=dict(env, SAVED=saved), check=True)
args = open(os.path.join(saved, "args")).read().split("\n")[:-1]
assert args == ["-noconsole", "-conf", "dosbox.conf"], args
sdl = dict(line.split("=", 1) for line in open(os.path.join(saved, "env")).read().split())
# The file by the same name in a directory of the direct start's own, as
# zdrbox's run has it.
direct_dir = os.path.join(work, "direct run")
os.makedirs(direct_dir)
shutil.copy(os.path.join(saved, "1.conf"), os.path.join(direct_dir, "dosbox.conf"))
direct_command = [DOSBOX] + args
direct_env = dict(env, **sdl)
write_config("")  # zdrbox itself starts dosbox from PATH


def run_once(kind):
    out = os.path.join(board, "DOOR.OUT")
    if os.path.exists(out):
        os.remove(out)
    start = time.perf_counter()
    if kind == "zdrbox":
        subprocess.run([ZDRBOX, "MAIN.DAT", "-N"], cwd=board, env=env, check=True,
                       stdout=subprocess.DEVNULL)
    else:
        subprocess.run(direct_command, cwd=direct_dir, env=direct_env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    with open(out, "rb") as f:
        assert f.read() == EXPECTED, kind
    return elapsed


try:
    run_once("zdrbox")
    run_once("direct")  # warm the caches once
    ratios, times = [], {"zdrbox": [], "direct": []}
    for r in range(ROUNDS):
        order = ("zdrbox", "direct") if r % 2 == 0 else ("direct", "zdrbox")
        got = {kind: sum(run_once(kind) for _ in range(RUNS)) / RUNS for kind in order}
        for kind in got:
            times[kind].append(got[kind])
        ratios.append(got["zdrbox"] / got["direct"])
    version = subprocess.run([DOSBOX, "-version"], capture_output=True, text=True, env=direct_env)
    version = next((l for l in version.stdout.splitlines() if "version" in l), "?").strip()
    print(f"{version}; {ROUNDS} rounds of {RUNS} door starts each")
    for kind in ("zdrbox", "direct"):
        print(f"{kind:7s} per start: median {statistics.median(times[kind]) * 1e3:7.1f} ms  "
              f"best round {min(times[kind]) * 1e3:7.1f} ms")
    print(f"ratio zdrbox/direct: median {statistics.median(ratios):.3f}  "
          f"(rounds {min(ratios):.3f} .. {max(ratios):.3f}; target <= 1.05)")
finally:
    shutil.rmtree(work)
