"""Readings of a program and every process it started, for the benchmarks: CPU from
/proc/<pid>/stat, memory from /proc/<pid>/smaps_rollup, and an end that leaves nothing behind."""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import descendants  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command name (field 3 comes first)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def cpu_ticks(root):
    """CPU ticks (user + system) of each process of the tree, by pid and start time."""
    out = {}
    for pid in descendants(root):
        fields = stat_fields(pid)
        if fields:
            out[(pid, fields[19])] = int(fields[11]) + int(fields[12])
    return out


def cpu_seconds_between(before, after):
    """CPU seconds the tree used between two readings of cpu_ticks; processes started meanwhile
    count from zero."""
    return sum(ticks - before.get(key, 0) for key, ticks in after.items()) / TICKS


def cpu_percent(root, seconds):
    """Percent of one core that the tree used over the spell."""
    before = cpu_ticks(root)
    time.sleep(seconds)
    return 100.0 * cpu_seconds_between(before, cpu_ticks(root)) / seconds


def memory_mib(root, tree=True):
    """(PSS, RSS) in MiB of the tree, or of the process alone."""
    totals = {"Pss:": 0, "Rss:": 0}
    for pid in descendants(root) if tree else [root]:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    name = line.split(maxsplit=1)[0]
                    if name in totals:
                        totals[name] += int(line.split()[1])
        except OSError:
            pass
    return totals["Pss:"] / 1024, totals["Rss:"] / 1024


def pss_mib(root):
    return memory_mib(root)[0]


def start_time(pid):
    fields = stat_fields(pid)
    return fields[19] if fields else None


def stop(proc):
    """Ends the program and whatever it started that outlives it. Processes are told apart
    from later ones with the same number by their start time."""
    if proc.poll() is not None:
        return
    tree = [(pid, start_time(pid)) for pid in descendants(proc.pid)]
    proc.terminate()
    try:
        proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        alive = [(pid, start) for pid, start in tree if start and start_time(pid) == start]
        if not alive:
            return
        time.sleep(0.1)
    for pid, _ in alive:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
