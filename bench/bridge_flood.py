"""A frame of another site floods the page bridge: the client beside the floor (the bare
GTK + WebKitGTK window with a handler of the bridge's name that answers every message with
null unread, bench_floor --drop-messages), both showing the same service page from the e2e
stand-in of the service, with the same frame in it.

Two floods of 6 s each, every one in a fresh process: "large", 1 MiB messages in the form of
a call with a guessed key, 4 every 50 ms (480 MiB in all); "small", small messages without a
key and with a guessed key in turn, 40 every 16 ms (15000 in all). The frame waits until the
measurement begins, floods for 6 s, and reports when every message has been answered.

Per run it reads: the messages the frame posted; the time from the start until all were
answered; the growth of the process tree's PSS and RSS (its peak, read every 0.25 s, less the
reading at the start) and of the PSS of the program's own process, where its handler runs (the
rest is WebKit's web and network processes); the CPU seconds of the tree from the start until all were answered;
and the bytes the program wrote to standard error meanwhile. It prints each run, then the
medians and the ratios of the client to the floor. It asserts nothing.

Usage: bridge_flood.py CLIENT FLOOR ROUNDS
"""
import os
import signal
import statistics
import subprocess
import sys
import time

CLIENT, FLOOR, ROUNDS = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.environ["TAVRIN_BIN"] = CLIENT
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session  # noqa: E402
from process_tree import cpu_seconds_between, cpu_ticks, memory_mib, stop  # noqa: E402

OTHER_HOST = "other.example"
HANDLER = "__webshell_ipc"
FLOOD_SECONDS = 6
SAMPLE = 0.25
# Longest wait for the frame to be up, or for its messages to be answered.
DEADLINE = 120

# What the frame posts, by flood: the messages (taken in turn), how many each turn and the
# turns' period in ms. A steady pace, so that both programs get the same messages whatever
# else the machine does; the large flood is about as fast as a loaded web process posts them.
FLOODS = {
    "large": ("[{command: 'plugin:window|show', args: {label: Array((1 << 20) + 1).join('x')}, key: 'guess'}]", 4, 50),
    "small": ("[{command: 'plugin:window|show', args: {}}, {command: 'plugin:window|show', args: {}, key: 'guess'}]",
              40, 16),
}

FRAME = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
function report(kind, fields) {
  fields = fields || {};
  fields.kind = kind;
  fetch('https://tavrinai.com/report?' + new URLSearchParams(fields), {mode: 'no-cors'});
}
var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.%(handler)s;
var messages = %(messages)s;
function flood() {
  var start = performance.now(), next = start, answers = [], posted = 0;
  (function turn() {
    for (var i = 0; i < %(per_turn)d; i++) answers.push(handler.postMessage(messages[posted++ %% messages.length]));
    next += %(period)d;
    // A turn that came late is caught up at once.
    if (next - start < %(ms)d) return setTimeout(turn, Math.max(0, next - performance.now()));
    Promise.all(answers).then(function () {
      report('answered', {posted: posted, ms: Math.round(performance.now() - start)});
    });
  })();
}
// Waits for the go of the benchmark: its own site's /go exists once the measurement begins.
function wait() {
  fetch('/go').then(function (r) { if (r.ok) flood(); else setTimeout(wait, 50); },
                    function () { setTimeout(wait, 50); });
}
if (!handler) report('no-handler'); else { report('ready'); wait(); }
</script></body></html>"""

LOGIN = """<!doctype html><html><head><meta charset="utf-8"></head><body style="margin:0">
<iframe src="https://""" + OTHER_HOST + """/flood-frame" style="width:100%;height:100vh;border:0"></iframe>
</body></html>"""


def run(session, system, flood):
    service = session.service
    messages, per_turn, period = FLOODS[flood]
    service.pages.pop("/go", None)
    service.pages["/flood-frame"] = FRAME % {"handler": HANDLER, "messages": messages, "per_turn": per_turn,
                                             "period": period, "ms": FLOOD_SECONDS * 1000}
    with service.lock:
        service.reports.clear()
    log = os.path.join(session.home, f"{system}-{flood}.err")
    with open(log, "w") as err:
        if system == "client":
            command = service.wrap([CLIENT])
        else:
            command = service.wrap([FLOOR, "--drop-messages", HANDLER, "https://tavrinai.com/login"])
        proc = subprocess.Popen(command, env=session.env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        if not session.wait_for(lambda: service.reports_of("ready") or service.reports_of("no-handler"), DEADLINE):
            raise AssertionError(f"{system}: the frame never loaded")
        if service.reports_of("no-handler"):
            raise AssertionError(f"{system}: the frame has no handler to post to")
        time.sleep(2)  # the pages settled
        pss0, rss0 = memory_mib(proc.pid)
        # The program's own process, where its handler runs (the namespace wrapper execs into
        # it); the rest is WebKit's.
        own0 = memory_mib(proc.pid, tree=False)[0]
        ticks0 = cpu_ticks(proc.pid)
        err0 = os.path.getsize(log)
        started = time.monotonic()
        service.pages["/go"] = "{}"
        peak_pss, peak_rss, peak_own = pss0, rss0, own0
        while not service.reports_of("answered"):
            if time.monotonic() - started > DEADLINE:
                raise AssertionError(f"{system}: the {flood} flood was not answered in {DEADLINE} s")
            if proc.poll() is not None:
                raise AssertionError(f"{system}: ended with {proc.returncode} during the {flood} flood")
            pss, rss = memory_mib(proc.pid)
            peak_pss, peak_rss = max(peak_pss, pss), max(peak_rss, rss)
            peak_own = max(peak_own, memory_mib(proc.pid, tree=False)[0])
            time.sleep(SAMPLE)
        cpu = cpu_seconds_between(ticks0, cpu_ticks(proc.pid))
        answered = service.reports_of("answered")[0]
        return {"posted": int(answered["posted"]), "answered": int(answered["ms"]) / 1000,
                "pss": peak_pss - pss0, "rss": peak_rss - rss0, "own": peak_own - own0, "cpu": cpu, "stderr": os.path.getsize(log) - err0}
    finally:
        stop(proc)


COLUMNS = [("posted", "posted", "{:.0f}"), ("answered", "all answered (s)", "{:.1f}"),
           ("pss", "PSS growth (MiB)", "{:.0f}"), ("rss", "RSS growth (MiB)", "{:.0f}"),
           ("own", "own PSS growth", "{:.0f}"),
           ("cpu", "CPU (s)", "{:.1f}"), ("stderr", "stderr (bytes)", "{:.0f}")]


def row(name, values, ratio=False):
    return f"{name:<16}" + "".join(f"{('{:.2f}' if ratio else fmt).format(values[key]):>18}" for key, _, fmt in COLUMNS)


def main():
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda *_: sys.exit(1))
    session = Session(service_pages={"/login": LOGIN, "/buddy-float": "<!doctype html>"}, other_hosts=(OTHER_HOST,))
    try:
        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        print(f"A frame of another site floods the page bridge for {FLOOD_SECONDS} s; {ROUNDS} rounds; "
              f"{os.cpu_count()} CPUs, load average {load} at start.")
        print("\n" + f"{'run':<16}" + "".join(f"{title:>18}" for _, title, _ in COLUMNS))
        results = {}
        for n in range(1, ROUNDS + 1):
            for flood in FLOODS:
                for system in ("client", "floor"):
                    values = run(session, system, flood)
                    results.setdefault((flood, system), []).append(values)
                    print(row(f"{n} {flood} {system}", values), flush=True)
        print("\nMedians, and the client over the floor")
        for flood in FLOODS:
            medians = {system: {key: statistics.median(r[key] for r in results[(flood, system)]) for key, _, _ in COLUMNS}
                       for system in ("client", "floor")}
            for system, values in medians.items():
                print(row(f"{flood} {system}", values))
            ratios = {key: medians["client"][key] / medians["floor"][key] if medians["floor"][key] else float("nan")
                      for key, _, _ in COLUMNS}
            print(row(f"{flood} ratio", ratios, ratio=True))
    finally:
        session.close_all()


if __name__ == "__main__":
    main()
