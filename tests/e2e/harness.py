"""End-to-end harness: the real client on a virtual display with a small window manager.

Each Session owns an Xvfb display, an openbox window manager, a session bus and a private
HOME with its own XDG folders, so runs never see each other's settings or instances.
"""
import os
import shutil
import shlex
import signal
import subprocess
import tempfile
import time

CLIENT = os.environ.get("TAVRIN_BIN", "build/src/tavrin")
ARTIFACTS = os.environ.get("ARTIFACTS_DIR", tempfile.gettempdir())
TITLE = "تافرين"
# How long to wait for something that is to happen: long, since a loaded machine may be slow
# and a passing test never waits it out.
DEADLINE = 60.0
# A tray icon's window is told apart from the client's windows, which share its title, by size.
ICON_MAX_SIDE = 64

# A session bus of the test's own: every name may be owned, and nothing is started on demand.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Session:
    def __init__(self, width=1920, height=1080, service_pages=None, other_hosts=()):
        self.home = tempfile.mkdtemp(prefix="tavrin-e2e-")
        self.service = self.xvfb = self.bus = None
        self.clients = []
        self.helpers = []  # the window manager, a tray host, a compositor: ended after the clients
        self.program = CLIENT
        # Whatever fails on the way, nothing started so far outlives the session.
        try:
            self._start_desktop(width, height, service_pages, other_hosts)
        except BaseException:
            self.close_all()
            raise

    def _start_desktop(self, width, height, service_pages, other_hosts):
        if service_pages is not None:
            from service import Service
            folder = os.path.join(self.home, "service")
            os.makedirs(folder)
            self.service = Service(folder, service_pages, other_hosts)
        read_fd, write_fd = os.pipe()
        # -noreset: by default the server resets whenever its last client leaves, and drops a
        # client that is connecting meanwhile.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            # The system-wide autostart folder too, so a first run never writes /etc/xdg.
            "XDG_CONFIG_DIRS": os.path.join(self.home, "etc-xdg"),
            "NO_AT_BRIDGE": "1",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        # The display decides the rendering mode unless a test says otherwise.
        self.env.pop("TAVRIN_RENDERING", None)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        config = os.path.join(self.home, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=os.path.join(self.home, "bus")))
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file", config, "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        if not self.env["DBUS_SESSION_BUS_ADDRESS"]:
            raise RuntimeError("the session bus did not start")
        # Openbox answers wmctrl before it has finished starting, and a window mapped in
        # between is never shown; what it runs with --startup runs once it manages windows.
        ready = os.path.join(self.home, "openbox-ready")
        self.start_helper("the window manager", ["openbox", "--sm-disable", "--startup", "touch " + shlex.quote(ready)],
                          lambda: os.path.exists(ready))

    def command(self, args):
        command = [self.program, *args]
        return self.service.wrap(command) if self.service else command

    def start(self, *args, env=None):
        # Standard error goes to a file: a pipe nobody reads would fill up and stall the client.
        log = os.path.join(self.home, f"client-{len(self.clients)}.err")
        with open(log, "w") as err:
            proc = subprocess.Popen(self.command(args), env={**self.env, **(env or {})},
                                    stdout=subprocess.DEVNULL, stderr=err)
        proc.log = log
        self.clients.append(proc)
        return proc

    @staticmethod
    def stderr_of(proc):
        with open(proc.log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def run(self, *args, timeout=DEADLINE):
        return subprocess.run(self.command(args), env=self.env, capture_output=True, text=True, timeout=timeout)

    def record_opened_urls(self, scheme="https"):
        """Makes a stand-in the desktop's default handler for the scheme; returns its log file,
        which appears with its lines whole (each address is added through a rename)."""
        log = os.path.join(self.home, f"opened-{scheme}.log")
        script = os.path.join(self.home, f"open-{scheme}.sh")
        with open(script, "w") as f:
            f.write(f'#!/bin/sh\n{{ cat "{log}" 2>/dev/null; printf "%s\\n" "$1"; }} > "{log}.$$" && mv "{log}.$$" "{log}"\n')
        os.chmod(script, 0o755)
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, f"recorder-{scheme}.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={script} %u\nMimeType=x-scheme-handler/{scheme};\nNoDisplay=true\n")
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "a") as f:
            f.write(f"[Default Applications]\nx-scheme-handler/{scheme}=recorder-{scheme}.desktop\n")
        return log

    def x(self, *cmd):
        return subprocess.run(list(cmd), env=self.env, capture_output=True, text=True, timeout=DEADLINE)

    def visible_windows(self, name=TITLE):
        out = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").stdout
        return [w for w in out.split() if w]

    def wait_for(self, predicate, timeout=DEADLINE, step=0.1):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = predicate()
            if value:
                return value
            time.sleep(step)
        return predicate()

    def until(self, predicate, failure, timeout=DEADLINE, step=0.1):
        """Waits for predicate() to be true and returns its value; fails with `failure` and
        what the clients said on standard error when it never is."""
        value = self.wait_for(predicate, timeout, step)
        if not value:
            raise AssertionError(f"{failure} (waited {timeout:.0f} s){self.client_errors()}")
        return value

    def stays(self, predicate, failure, seconds):
        """Checks that predicate() holds throughout a short spell, for something that must not
        happen; fails as soon as it does."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not predicate():
                raise AssertionError(failure + self.client_errors())
            time.sleep(0.1)

    def client_errors(self):
        logs = [self.stderr_of(proc).strip() for proc in self.clients if hasattr(proc, "log")]
        return "".join(f"\nclient {i} said on standard error:\n{log}" for i, log in enumerate(logs) if log)

    def wait_visible(self, name=TITLE):
        """The visible windows of that title, once there are any."""
        return self.until(lambda: self.visible_windows(name), f'no window "{name}" appeared')

    def split_windows(self):
        """The visible windows titled as the client: (tray icons, main windows)."""
        icons, mains = [], []
        for window in self.visible_windows():
            geometry = self.geometry(window)
            small = geometry.get("WIDTH", 0) <= ICON_MAX_SIDE and geometry.get("HEIGHT", 0) <= ICON_MAX_SIDE
            (icons if small else mains).append(window)
        return icons, mains

    def tray_icons(self):
        return self.split_windows()[0]

    def main_windows(self):
        return self.split_windows()[1]

    def client_windows(self):
        """Every visible window of the client, its open menus included."""
        out = self.x("xdotool", "search", "--onlyvisible", "--class", "tavrin").stdout
        return set(out.split())

    def hide_main(self):
        """Closes the main window as its close button does; true once it is hidden."""
        self.close()
        return self.until(lambda: not self.main_windows(), "closing did not hide the main window")

    def click(self, window, button):
        # One run of xdotool: a pointer that rested on a tray icon between two runs could
        # bring up the icon's tooltip before the click.
        self.x("xdotool", "mousemove", "--window", window, "10", "10", "click", str(button))

    def menus(self):
        """The client's open menus. Its other windows come and go as well (a tray icon's
        tooltip, the companion window), so a menu is told by its window type."""
        return [w for w in self.client_windows()
                if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in self.x("xprop", "-id", w, "_NET_WM_WINDOW_TYPE").stdout]

    def open_menu(self, icon):
        """Right-clicks a tray icon and returns the menu's window once it shows. A shown GTK
        menu already holds the keyboard, so the keys sent next reach it."""
        self.click(icon, 3)
        return self.until(self.menus, "no menu opened on a right click")[0]

    def choose_with_keys(self, keys):
        """Walks the open menu with the keyboard and activates the item reached. The keys go in
        one run: the server queues them in order and the menu takes each before the next."""
        self.x("xdotool", "key", *keys, "Return")

    def start_helper(self, name, command, check):
        """Starts a desktop program that the tests need and waits until check() sees it. Its
        output goes to a log, so one that ends before it comes up is named with what it said."""
        log = os.path.join(self.home, os.path.basename(command[0]) + ".log")
        with open(log, "w") as out:
            proc = subprocess.Popen(command, env=self.env, stdout=out, stderr=out)
        self.helpers.append(proc)

        def up():
            if proc.poll() is not None:
                with open(log, encoding="utf-8", errors="replace") as f:
                    raise AssertionError(f"{name} ended with {proc.returncode} before it came up: {f.read().strip()}")
            return check()
        self.until(up, f"{name} did not start")
        return proc

    def start_compositor(self):
        """A compositing manager (xcompmgr, no shadows): windows with an alpha channel blend."""
        return self.start_helper("the compositing manager", ["xcompmgr", "-n"],
                                 lambda: self.x("xdotool", "search", "--name", "^xcompmgr$").stdout.split())

    def start_tray_host(self):
        """An XEmbed tray (trayer) across the top left of the screen."""
        return self.start_helper(
            "the tray host",
            ["trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "100",
             "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false"],
            lambda: self.x("xdotool", "search", "--onlyvisible", "--class", "trayer").stdout.split())

    def geometry(self, window):
        out = self.x("xdotool", "getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return {k: int(v) for k, v in values.items() if v.lstrip("-").isdigit()}

    def close(self, name=TITLE):
        """Asks the window manager to close the window, as its close button does."""
        return self.x("wmctrl", "-c", name)

    def screenshot(self, name):
        """Saves a PNG artefact and returns the screen as (width, height, rgb bytes)."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        png = os.path.join(ARTIFACTS, name + ".png")
        self.x("import", "-window", "root", png)
        ppm = subprocess.run(["convert", png, "ppm:-"], capture_output=True, timeout=DEADLINE).stdout
        return parse_ppm(ppm)

    def close_all(self):
        for proc in self.clients:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if self.service:
            self.service.stop()
        for proc in (*reversed(self.helpers), self.bus, self.xvfb):
            if proc is None:
                continue
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        if self.bus:
            self.bus.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)


def parse_ppm(data):
    parts = []
    pos = 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(parts[1]), int(parts[2])
    return width, height, data[pos:pos + width * height * 3]


def count_pixels(image, box, predicate):
    width, _, rgb = image
    x0, y0, x1, y1 = box
    count = 0
    for y in range(y0, y1):
        row = y * width * 3
        for x in range(x0, x1):
            i = row + x * 3
            if predicate(rgb[i], rgb[i + 1], rgb[i + 2]):
                count += 1
    return count


def descendants(pid):
    """The process and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, frontier = [pid], [pid]
    while frontier:
        frontier = [child for p in frontier for child in children.get(p, [])]
        found += frontier
    return found


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def web_processes(proc):
    """The client's WebKit web processes (their names are cut to 15 characters)."""
    return [pid for pid in descendants(proc.pid) if command_name(pid) == "WebKitWebProces"]


def compositing_threads(pid):
    """Threads of a web process that composite layers; WebKit keeps the tail of long names."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    return sum("Compositor" in command_name(f"{pid}/task/{task}") for task in tasks)


def terminate(proc, timeout=DEADLINE):
    proc.send_signal(signal.SIGTERM)
    return proc.wait(timeout=timeout)
