#!/usr/bin/env python3
"""What ZDRBOX.EXE adds to a door start under Wine: ZDRBOX.EXE starting the
DOS test door under DOSBox for Windows, against the same dosbox.exe started
directly with the same arguments.

Usage: .ci/with-wine build-win bench/zdrbox_windows.py [WINDOWS_BUILD] [DOSBOX_EXE]
  WINDOWS_BUILD is the cross build holding zdrbox/ZDRBOX.EXE and the
  stand-in tests/windows/EMULATOR.EXE (default build-win/ in the source
  tree); DOSBOX_EXE is DOSBox for Windows (default: the one
  tests/windows/dosbox.sh builds, or finds cached). .ci/with-wine keeps one
  wineserver up for the whole run, as a BBS machine's Wine would be. The
  DOS test door is assembled from tests/dos/testdoor.asm with nasm.

A board directory and a door directory are made in a scratch directory. One
run of ZDRBOX.EXE with the recording stand-in emulator gives the arguments
and the configuration file ZDRBOX.EXE hands DOSBox; the direct runs give
dosbox.exe a copy of that file, in a directory of their own as ZDRBOX.EXE's
run has, with the same arguments and environment (SDL's dummy video). Each
run starts DOSBox, which runs the door and ends; the door's output file is
checked after every run. Last, ZDRBOX.EXE is timed alone, refusing at once
for want of a zdrbox.cfg: the cost of one more Windows process under Wine.

As bench/zdrbox.py does on Linux, the two kinds run in ROUNDS rounds
(default 9) of RUNS runs each (default 5), alternately, the first kind
changing from round to round; printed are the per-round ratios
ZDRBOX.EXE/direct as the median with the lowest and the highest round.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-win"))
ZDRBOX = os.path.join(BUILD, "zdrbox", "ZDRBOX.EXE")
RECORDER = os.path.join(BUILD, "tests", "windows", "EMULATOR.EXE")
DOOR_SOURCE = os.path.join(ROOT, "tests", "dos", "testdoor.asm")
WINE = shutil.which("wine")
NASM = shutil.which("nasm")
RUNS = int(os.environ.get("RUNS", "5"))
ROUNDS = int(os.environ.get("ROUNDS", "9"))
EXPECTED = b"TAIL=[ MAIN.DAT -N\r]\r\nDIR=C:\\\r\nOPEN=YES\r\n"

for program in (ZDRBOX, RECORDER):
    if not os.path.exists(program):
        sys.exit(f"no {program}: build the Windows programs first (make windows)")
if WINE is None or NASM is None:
    sys.exit("wine and nasm are needed on PATH (make check-windows installs them)")
if "WINEPREFIX" not in os.environ:
    sys.exit("run it under .ci/with-wine, which keeps one wineserver up")

work = tempfile.mkdtemp(prefix="zdrbox-windows-bench.")
if len(sys.argv) > 2:
    DOSBOX = os.path.abspath(sys.argv[2])
else:
    result = os.path.join(work, "dosbox.txt")
    subprocess.run(["bash", os.path.join(ROOT, "tests", "windows", "dosbox.sh"), result], check=True)
    word, _, DOSBOX = open(result).read().strip().partition(" ")
    if word != "dosbox":
        sys.exit(f"DOSBox for Windows cannot be had here: {DOSBOX}")


def windows_name(path):
    return "Z:" + path.replace("/", "\\")


board = os.path.join(work, "bbs", "node 1")
door_dir = os.path.join(work, "doors", "test door")
direct_dir = os.path.join(work, "direct run")
saved = os.path.join(work, "saved")
for d in (board, door_dir, direct_dir, saved):
    os.makedirs(d)
subprocess.run([NASM, "-f", "bin", "-o", os.path.join(door_dir, "DOOR.COM"), DOOR_SOURCE],
               check=True)
with open(os.path.join(board, "MAIN.DAT"), "wb") as f:
    f.write(b"the data\r\n")
env = dict(os.environ, SDL_VIDEODRIVER="dummy", LC_ALL="C.UTF-8")


def write_config(emulator):
    with open(os.path.join(board, "zdrbox.cfg"), "wb") as f:
        f.write(f"EMULATOR={windows_name(emulator)}\r\n"
                "DOOR=..\\..\\doors\\test door\\DOOR.COM\r\n".encode())


# The command line and the file ZDRBOX.EXE gives DOSBox, recorded by the
# stand-in: "line: ...", "directory: ...", "show: ...", then "conf NAME:"
# and the file's bytes.
write_config(RECORDER)
subprocess.run([WINE, ZDRBOX, "MAIN.DAT", "-N"], cwd=board, check=True,
               env=dict(env, ZDR_EMULATOR_RECORD=windows_name(saved)),
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
record = open(os.path.join(saved, "emulator.args"), "rb").read()
line = record.split(b"\n", 1)[0].decode()
head, _, conf = record.partition(b"\nconf dosbox.conf:\n")
assert line.endswith(" -noconsole -conf dosbox.conf") and conf, record
arguments = ["-noconsole", "-conf", "dosbox.conf"]
with open(os.path.join(direct_dir, "dosbox.conf"), "wb") as f:
    f.write(conf)
write_config(DOSBOX)


def refusal_once():
    """ZDRBOX.EXE alone, refusing at once where there is no zdrbox.cfg: what
    one Windows process costs under this Wine, DOSBox aside."""
    start = time.perf_counter()
    subprocess.run([WINE, ZDRBOX, "MAIN.DAT"], cwd=saved, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def run_once(kind):
    out = os.path.join(board, "DOOR.OUT")
    if os.path.exists(out):
        os.remove(out)
    start = time.perf_counter()
    if kind == "ZDRBOX":
        subprocess.run([WINE, ZDRBOX, "MAIN.DAT", "-N"], cwd=board, env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        subprocess.run([WINE, DOSBOX] + arguments, cwd=direct_dir, env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    with open(out, "rb") as f:
        assert f.read() == EXPECTED, kind
    return elapsed


try:
    run_once("ZDRBOX")
    run_once("direct")  # warm the caches once
    ratios, times = [], {"ZDRBOX": [], "direct": []}
    for r in range(ROUNDS):
        order = ("ZDRBOX", "direct") if r % 2 == 0 else ("direct", "ZDRBOX")
        got = {kind: sum(run_once(kind) for _ in range(RUNS)) / RUNS for kind in order}
        for kind in got:
            times[kind].append(got[kind])
        ratios.append(got["ZDRBOX"] / got["direct"])
    wine = subprocess.run([WINE, "--version"], capture_output=True, text=True).stdout.strip()
    print(f"DOSBox 0.74-3 for Windows under {wine}; {ROUNDS} rounds of {RUNS} door starts each")
    for kind in ("ZDRBOX", "direct"):
        print(f"{kind:7s} per start: median {statistics.median(times[kind]) * 1e3:7.1f} ms  "
              f"best round {min(times[kind]) * 1e3:7.1f} ms")
    print(f"ratio ZDRBOX.EXE/direct: median {statistics.median(ratios):.3f}  "
          f"(rounds {min(ratios):.3f} .. {max(ratios):.3f}; target <= 1.05)")
    alone = statistics.median(refusal_once() for _ in range(RUNS * 3))
    print(f"ZDRBOX.EXE alone, refusing at once (no DOSBox): median {alone * 1e3:.1f} ms")
finally:
    shutil.rmtree(work)
