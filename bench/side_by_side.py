"""The client beside a bare GTK + WebKitGTK window (the floor) and Chromium in app mode, all
showing the start page on one virtual display, interleaved round by round.

Per system it measures: the time from launch to a visible main window (the window manager's
frame around it mapped, as the X server reports it to bench_map_watch); the memory (PSS) of
the process tree 6 s after launch, the windows up; the CPU of the tree over 10 s with the
start page showing; and the CPU over 10 s with the main window put away (the client: closed
to the tray, its companion window still up; the others: minimised), from 10 s after putting
it away. It prints each round, then the medians and the ratios of the client to the others.
It asserts nothing.

Usage: side_by_side.py CLIENT FLOOR MAP_WATCH START_PAGE ROUNDS
"""
import os
import queue
import signal
import statistics
import subprocess
import sys
import threading
import time

CLIENT, FLOOR, MAP_WATCH = sys.argv[1:4]
START_PAGE, ROUNDS = os.path.abspath(sys.argv[4]), int(sys.argv[5])
os.environ["TAVRIN_BIN"] = CLIENT
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session  # noqa: E402
from process_tree import cpu_percent, pss_mib, stop  # noqa: E402

SETTLE = 6.0       # seconds from launch to the memory reading
CPU_SPELL = 10.0   # seconds of each CPU reading
# Seconds between putting the window away and its CPU reading: WebKit winds a hidden page
# down over several seconds; the reading is of what the program costs once put away.
AWAY_SETTLE = 10.0
# Each system opens a 1360x880 main window; nothing else any of them shows at start comes near
# this size (the client's companion window is 280x460, its tray icon smaller).
MAIN_MIN_WIDTH, MAIN_MIN_HEIGHT = 1000, 700


class MapWatch:
    """The windows mapped on the display, as (width, height, CLOCK_MONOTONIC seconds), from
    bench_map_watch. Polling the server instead sees late and slows down what it watches."""

    def __init__(self, session):
        self.proc = subprocess.Popen([MAP_WATCH], env=session.env, stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("bench_map_watch did not start")
        self.maps = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            _, width, height, ms = line.split()
            self.maps.put((int(width), int(height), float(ms) / 1000))

    def forget(self):
        while not self.maps.empty():
            self.maps.get_nowait()

    def main_window_mapped(self, deadline):
        """The time at which the next window of a main window's size was mapped."""
        while True:
            try:
                width, height, at = self.maps.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if width >= MAIN_MIN_WIDTH and height >= MAIN_MIN_HEIGHT:
                return at

    def close(self):
        self.proc.kill()
        self.proc.wait()


class System:
    """One program under measurement: how to start it, find its main window and put it away."""

    def __init__(self, name, session):
        self.name = name
        self.session = session

    def windows(self, proc):
        return self.session.x("xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)).stdout.split()

    def main_window(self, proc):
        windows = self.windows(proc)
        return windows[0] if windows else None

    def put_away(self, window):
        self.session.x("xdotool", "windowminimize", window)


class Client(System):
    def start(self):
        return self.session.start()

    def main_window(self, proc):
        mains = self.session.main_windows()
        return mains[0] if mains else None

    def put_away(self, window):
        self.session.hide_main()


class Floor(System):
    def start(self):
        return subprocess.Popen([FLOOR, "file://" + START_PAGE], env=self.session.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Chromium(System):
    def start(self):
        profile = os.path.join(self.session.home, "chromium-profile")
        # Chromium's own defaults for drawing; the flags only keep it quiet and allow root.
        return subprocess.Popen(
            ["chromium", "--app=file://" + START_PAGE, "--user-data-dir=" + profile, "--window-size=1360,880",
             "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--password-store=basic", "--no-sandbox"],
            env=self.session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def measure(system, watch, warm_up=False):
    session = system.session
    watch.forget()
    started = time.monotonic()
    proc = system.start()
    try:
        mapped = watch.main_window_mapped(started + 60)
        if mapped is None:
            raise AssertionError(f"{system.name}: no window appeared")
        visible = mapped - started
        # Its identifier, to put it away later.
        window = session.until(lambda: system.main_window(proc), f"{system.name}: its window is not visible")
        if warm_up:
            time.sleep(3)
            return None
        time.sleep(max(0.0, SETTLE - (time.monotonic() - started)))
        memory = pss_mib(proc.pid)
        showing = cpu_percent(proc.pid, CPU_SPELL)
        system.put_away(window)
        time.sleep(AWAY_SETTLE)
        away = cpu_percent(proc.pid, CPU_SPELL)
        return {"visible": visible * 1000, "memory": memory, "showing": showing, "away": away}
    finally:
        stop(proc)


COLUMNS = [("visible", "window visible (ms)", "{:.0f}"), ("memory", "PSS (MiB)", "{:.0f}"),
           ("showing", "CPU showing (%)", "{:.1f}"), ("away", "CPU put away (%)", "{:.2f}")]


def row(name, values, ratio=False):
    return f"{name:<12}" + "".join(f"{('{:.2f}' if ratio else fmt).format(values[key]):>22}" for key, _, fmt in COLUMNS)


def describe_machine():
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    render_nodes = [n for n in os.listdir("/dev/dri") if n.startswith("renderD")] if os.path.isdir("/dev/dri") else []
    return (f"{os.cpu_count()} CPUs, load average {load}; render nodes: {', '.join(render_nodes) or 'none'}; "
            f"TAVRIN_RENDERING={os.environ.get('TAVRIN_RENDERING', '(unset)')}")


def main():
    # Ended from outside: still clean up the display and every program started.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda *_: sys.exit(1))
    session = Session()
    watch = None
    try:
        watch = MapWatch(session)
        systems = [Client("client", session), Floor("floor", session), Chromium("chromium", session)]
        print(f"Side by side on a 1920x1080 virtual display with openbox, {ROUNDS} rounds after a warm-up.")
        print("Machine at start: " + describe_machine())
        print("Put away: the client's main window closed to the tray (companion up); the others minimised.")
        for system in systems:
            measure(system, watch, warm_up=True)
        results = {system.name: [] for system in systems}
        print("\n" + f"{'round':<12}" + "".join(f"{title:>22}" for _, title, _ in COLUMNS))
        for n in range(1, ROUNDS + 1):
            for system in systems:
                values = measure(system, watch)
                results[system.name].append(values)
                print(row(f"{n} {system.name}", values), flush=True)
        print("\nMachine at end: " + describe_machine())
        medians = {name: {key: statistics.median(r[key] for r in runs) for key, _, _ in COLUMNS}
                   for name, runs in results.items()}
        print("\nMedians")
        for name, values in medians.items():
            print(row(name, values))
        client = medians["client"]
        print("\nRatios (the client with both windows; the others with one)")
        for other in ("floor", "chromium"):
            ratios = {key: client[key] / medians[other][key] if medians[other][key] else float("inf")
                      for key, _, _ in COLUMNS}
            print(row(f"/{other}", ratios, ratio=True))
    finally:
        if watch:
            watch.close()
        session.close_all()


if __name__ == "__main__":
    main()
