# The measuring half of bench/converters.sh (see there for what it does).
# Arguments: the build directory (zdrup3/zdrup3, zdrup2/zdrup2), a scratch directory on
# a tmpfs, the number of rounds, and the benchmark's tool that times each
# way of the chunk pass (or nothing).
import os
import random
import statistics
import sys
import time

build, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
ways_tool = sys.argv[4] if len(sys.argv) > 4 else ""
zdrup3, zdrup2 = os.path.join(build, "zdrup3", "zdrup3"), os.path.join(build, "zdrup2", "zdrup2")
MiB = 1 << 20
os.chdir(work)

# ---- the inputs -----------------------------------------------------------


def version2_line(rng):
    n, name = rng.randint(1, 250), rng.choice(["Welcome", "caller", "Sysop", "menu", "<NAME>"])
    return rng.choice([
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
    ])


def version1_line(rng):
    n, name = rng.randint(1, 250), rng.choice(["Welcome", "caller", "Sysop", "menu"])
    return rng.choice([
        f" Welcome back, {name}! You have {n} minutes left.",
        f"_Main menu, choice {n}",
        f"%LABEL{n}",
        f"*GOTO LABEL{n}",
        f",Your choice, {name}",
        f".Press any key to go on",
        f"@IFSEC {n} Welcome back",
        f"This is line {n} of the welcome script, nothing to change here.",
        f"",
    ])


# Short lines (about 30 bytes): half of them @IFSEC or @IFTIME rows, two
# in five with a < or a >.
def version2_short_line(rng):
    n, name = rng.randint(1, 250), rng.choice(["Bob", "caller", "Sysop", "Ann"])
    return rng.choice([
        f"@IFSEC {n} Hi {name}, welcome back!",
        f"@ifsec ~{n} <Sysop> menu next",
        f"@IFTIME {n} Your time is nearly up",
        f"@IFTIME ~{n} Bye now, <{name}>",
        f"@IfSec {n} Welcome back here",
        f"Press <Enter> to go on to the menu",
        f"\"{n} minutes > {n // 2} used",
        f"'Hello there, {name}, good to see you",
        f"=GOTO LABEL{n} at once, then back",
        f"",
    ])
# Short lines of every kind, most of them changed, a fifth with a bar.
def version1_short_line(rng):
    n, name = rng.randint(1, 250), rng.choice(["Bob", "caller", "Sysop", "Ann"])
    return rng.choice([
        f" Hi {name}, {n} minutes left",
        f"_Main menu, your choice {n} now",
        f"%LABEL{n} for the main menu",
        f"*GOTO LABEL{n} at once, then back",
        f",Your choice, {name}, is it?",
        f".Press any key to go on now",
        f"@IFSEC {n} Hi there, caller",
        f"Line {n} stays just as it is here",
        f"",
    ])


def make_input(make_line, size, seed):
    rng = random.Random(seed)
    block = bytearray()
    while len(block) < MiB:
        block += make_line(rng).encode("ascii") + b"\r\n"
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


def remove(*names):
    for name in names:
        if os.path.exists(name):
            os.unlink(name)


def write_input(base, data):
    remove(base + ".DAT", base + ".NEW", base + ".V2", base + ".V1")
    with open(base + ".DAT", "wb") as f:
        f.write(data)


# ---- running the programs -------------------------------------------------


def run(argv, stdout_path, env=None):
    """Runs argv directly (no shell) with stdout to a file; returns seconds."""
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


def run_converter(program, base, measure_memory=False, prefix=()):
    """program BASE with Y typed on its terminal; returns seconds, or with
    measure_memory its max RSS in KiB. The peak is taken by GNU time,
    because a child forked from this Python process starts out with
    Python's own resident size, which its rusage would report instead."""
    argv = list(prefix) + [program, base]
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
        sys.exit(f"{program} failed (answered={answered}, status={status}): {seen[-300:]!r}")
    if not measure_memory:
        return elapsed
    with open("rss.txt") as f:
        return int(f.read().split()[-1])


cat = "/bin/cat" if os.path.exists("/bin/cat") else "/usr/bin/cat"
sed = "/bin/sed" if os.path.exists("/bin/sed") else "/usr/bin/sed"
c_env = dict(os.environ, LC_ALL="C")

# ---- 64 MiB: check once, then alternated rounds ---------------------------

# Two sets of inputs: today's mix of lines, and short lines with many changes.
SETS = {
    "mix": (make_input(version2_line, 64 * MiB, 1991), make_input(version1_line, 64 * MiB, 1989)),
    "short": (make_input(version2_short_line, 64 * MiB, 1993),
              make_input(version1_short_line, 64 * MiB, 1995)),
}

# The sed script must make exactly what zdrup3 makes.
for name, (v2, v1) in SETS.items():
    write_input("Z3", v2)
    with open("V2.DAT", "wb") as f:
        f.write(v2)
    run([sed, "-f", "rewrite.sed", "V2.DAT"], "sed.out", c_env)
    run_converter(zdrup3, "Z3")
    with open("Z3.DAT", "rb") as a, open("sed.out", "rb") as b:
        if a.read() != b.read():
            sys.exit(f"sed output differs from zdrup3 output ({name}): the benchmark is not comparing like with like")
    with open("Z3.V2", "rb") as f:
        if f.read() != v2:
            sys.exit("Z3.V2 does not hold the old file")


def time_zdrup3(v2):
    write_input("Z3", v2)
    return run_converter(zdrup3, "Z3")


def time_zdrup2(v1):
    write_input("Z2", v1)
    return run_converter(zdrup2, "Z2")


# cat and sed read a copy written just before, as the converters do: a
# file just written costs more to read than one that has rested.
def write_fresh(name, data):
    remove(name)
    with open(name, "wb") as f:
        f.write(data)


def time_cat(name, data):
    remove("cat.out")
    write_fresh(name, data)
    return run([cat, name], "cat.out")


def time_sed(v2):
    remove("sed.out")
    write_fresh("V2.DAT", v2)
    return run([sed, "-f", "rewrite.sed", "V2.DAT"], "sed.out", c_env)


commands = []
for name, (v2, v1) in SETS.items():
    commands += [
        (f"zdrup3 {name}", lambda v2=v2: time_zdrup3(v2)),
        (f"cat2 {name}", lambda v2=v2: time_cat("V2.DAT", v2)),
        (f"sed {name}", lambda v2=v2: time_sed(v2)),
        (f"zdrup2 {name}", lambda v1=v1: time_zdrup2(v1)),
        (f"cat1 {name}", lambda v1=v1: time_cat("V1.DAT", v1)),
    ]
load_before = os.getloadavg()
times = {name: [] for name, _ in commands}
for r in range(rounds):
    for k in range(len(commands)):
        name, command = commands[(r + k) % len(commands)]
        times[name].append(command())
load_after = os.getloadavg()

# ---- peak memory, 1 KiB and 64 MiB ----------------------------------------


def peak_memory(program, base, data):
    """The program's largest max RSS over a few runs on data, in KiB."""
    if not os.access(GNU_TIME, os.X_OK):
        return None
    peak = 0
    for _ in range(3):
        write_input(base, data)
        peak = max(peak, run_converter(program, base, measure_memory=True))
    return peak


v2, v1 = SETS["mix"]
memory = {
    "zdrup3": (peak_memory(zdrup3, "Z3", v2[:1024][: v2[:1024].rindex(b"\r\n") + 2]),
               peak_memory(zdrup3, "Z3", v2)),
    "zdrup2": (peak_memory(zdrup2, "Z2", v1[:1024][: v1[:1024].rindex(b"\r\n") + 2]),
               peak_memory(zdrup2, "Z2", v1)),
}

# ---- report ---------------------------------------------------------------


def ratios(top, bottom):
    return [a / b for a, b in zip(times[top], times[bottom])]


def spread(values):
    return f"median {statistics.median(values):6.2f}  (rounds {min(values):.2f} .. {max(values):.2f})"


def ms(name):
    return f"median {statistics.median(times[name]) * 1e3:7.1f} ms"


print(f"inputs: 64 MiB each on {os.path.dirname(work) or work}; {rounds} alternated rounds")
for name, (v2, v1) in SETS.items():
    crlf = b"\r\n"
    print(f"  {name}: version 2 {v2.count(crlf)} lines, version 1 {v1.count(crlf)} lines")
print(f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f} (1 min); "
      f"{os.cpu_count()} CPUs seen")
for name, _ in commands:
    print(f"  {name:13} {ms(name)}")
for name in SETS:
    print(f"{name:5} zdrup3/cat  {spread(ratios(f'zdrup3 {name}', f'cat2 {name}'))}  target <= 1.5")
    print(f"{name:5} zdrup2/cat  {spread(ratios(f'zdrup2 {name}', f'cat1 {name}'))}  target <= 1.5")
    print(f"{name:5} sed/zdrup3  {spread(ratios(f'sed {name}', f'zdrup3 {name}'))}  target >= 10")
for name, (small, big) in memory.items():
    if small is None:
        print(f"{name} peak memory: not measured ({GNU_TIME} is missing)")
    else:
        print(f"{name} peak memory (max RSS): 1 KiB input {small} KiB, 64 MiB input {big} KiB, "
              f"difference {big - small} KiB  (target <= 1024)")

if ways_tool:
    args = [ways_tool, "WAYS.OUT", str(rounds)]
    for name, (v2, v1) in SETS.items():
        write_fresh(f"V2{name}.DAT", v2)
        write_fresh(f"V1{name}.DAT", v1)
        args += [f"zdrup3:V2{name}.DAT", f"zdrup2:V1{name}.DAT"]
    print(f"each way of the chunk pass and the reference, in this process (reads and writes included), "
          f"{rounds} rounds:")
    sys.stdout.flush()
    if os.spawnv(os.P_WAIT, ways_tool, args) != 0:
        sys.exit("the pass ways tool failed")

# ---- ZDRUP3.EXE under Wine, when asked for -------------------------------
# ZDRUP3_EXE names the Windows program; run under .ci/with-wine, which
# keeps one wineserver up, so that only Wine's own start is counted.
exe = os.environ.get("ZDRUP3_EXE", "")
if exe:
    wine = "/usr/bin/wine" if os.path.exists("/usr/bin/wine") else "/usr/lib/wine/wine"
    v2 = SETS["mix"][0]
    wine_times, linux_times = [], []
    for r in range(rounds):
        for k in range(2):
            if (r + k) % 2 == 0:
                linux_times.append(time_zdrup3(v2))
            else:
                write_input("Z3", v2)
                wine_times.append(run_converter(os.path.abspath(exe), "Z3", prefix=(wine,)))
    ratios_wine = [a / b for a, b in zip(wine_times, linux_times)]
    print(f"ZDRUP3.EXE under Wine {statistics.median(wine_times) * 1e3:.1f} ms, Linux zdrup3 "
          f"{statistics.median(linux_times) * 1e3:.1f} ms (medians, mix, {rounds} alternated rounds); "
          f"ratio {spread(ratios_wine)}")
