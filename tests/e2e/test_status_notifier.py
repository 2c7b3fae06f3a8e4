"""The real client's tray on a desktop that shows StatusNotifierItems: the item on the session
bus with its exported menu, as a desktop shell's watcher and host see and use it, hostile
callers of that menu and of the bus, and the XEmbed icon standing in while no watcher has the
item or the item's connection is lost."""
import os
import shlex
import subprocess
import time
import unittest

from bus_proxy import BusProxy
from harness import DEADLINE, TITLE, Session
from status_notifier_host import Host, Watcher
from gi.repository import Gio, GLib  # noqa: E402 (after the module that picks the versions)

ICON_PNG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "icons", "32x32.png")
MENU_PATH = "/MenuBar"
OPEN, PEMO, AUTO, SEPARATOR, QUIT = 1, 2, 3, 4, 5


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmRSS:"))


def expected_pixmap():
    """The embedded 32 x 32 icon as the protocol carries it: ARGB, in network byte order."""
    rgba = subprocess.run(["convert", ICON_PNG, "RGBA:-"], capture_output=True, check=True, timeout=DEADLINE).stdout
    argb = bytearray(len(rgba))
    argb[0::4], argb[1::4], argb[2::4], argb[3::4] = rgba[3::4], rgba[0::4], rgba[1::4], rgba[2::4]
    return bytes(argb)


class StatusNotifierItem(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close_all)
        address = self.session.env["DBUS_SESSION_BUS_ADDRESS"]
        self.watcher = Watcher(address)
        self.addCleanup(self.watcher.stop)
        self.host = Host(address)
        self.addCleanup(self.host.close)
        self.client = self.session.start()
        self.session.until(self.session.main_windows, "the main window never appeared")
        self.item = self.session.until(self.watcher.registered, "the item never registered with the watcher")[0]

    def config_file(self, *names):
        return os.path.join(self.session.env["XDG_CONFIG_HOME"], *names)

    def menu_items(self):
        _, (root, _, children) = self.host.layout(self.item, MENU_PATH)
        self.assertEqual(root, 0)
        return children

    def toggle_state(self, item):
        return dict((i, props) for i, props, _ in self.menu_items())[item]["toggle-state"]

    def test_item_shows_the_tray_texts_icon_and_menu(self):
        # Registered under the client's own connection's name.
        self.assertEqual(self.host.owner_pid(self.item), self.client.pid)
        props = self.host.item_properties(self.item)
        self.assertEqual(props["Id"], "tavrin")
        self.assertEqual(props["Title"], TITLE)
        self.assertEqual(props["ToolTip"][2], TITLE)
        self.assertEqual(props["Status"], "Active")
        self.assertEqual(props["Category"], "ApplicationStatus")
        self.assertFalse(props["ItemIsMenu"])
        self.assertEqual(props["Menu"], MENU_PATH)
        self.assertEqual([(w, h, bytes(data)) for w, h, data in props["IconPixmap"]],
                         [(32, 32, expected_pixmap())])

        items = self.menu_items()
        self.assertEqual([i for i, _, _ in items], [OPEN, PEMO, AUTO, SEPARATOR, QUIT])
        labels = {i: props.get("label") for i, props, _ in items}
        self.assertEqual(labels, {OPEN: "افتح تافرين", PEMO: "بيمو يطلعلي وقت التذكير",
                                  AUTO: "يشتغل مع تشغيل الجهاز", SEPARATOR: None, QUIT: "خروج من تافرين"})
        by_id = {i: props for i, props, _ in items}
        self.assertEqual(by_id[SEPARATOR]["type"], "separator")
        # The assistant is on (no marker), and the first run switched autostart on.
        for check in (PEMO, AUTO):
            self.assertEqual((by_id[check]["toggle-type"], by_id[check]["toggle-state"]), ("checkmark", 1))
        self.assertNotIn("toggle-type", by_id[OPEN])

        # One item alone, with only the properties asked for.
        _, (item, props, children) = self.host.layout(self.item, MENU_PATH, parent=PEMO, properties=["label"])
        self.assertEqual((item, props, children), (PEMO, {"label": "بيمو يطلعلي وقت التذكير"}, []))
        _, (_, _, children) = self.host.layout(self.item, MENU_PATH, depth=0)
        self.assertEqual(children, [])

    def test_clicks_and_menu_events_run_the_tray_handlers(self):
        # The host's left click (Activate) brings the hidden main window back.
        self.session.hide_main()
        self.host.click(self.item, "Activate")
        self.session.until(self.session.main_windows, "Activate did not show the main window")
        self.session.hide_main()
        self.host.menu_event(self.item, MENU_PATH, OPEN)
        self.session.until(self.session.main_windows, "the open item did not show the main window")

        # Check items turn over, act, and tell the host their new mark.
        pemo_off = self.config_file("com.tavrinai.desktop", "pemo-off")
        autostart = self.config_file("..", "etc-xdg", "autostart", "Tavrin.desktop")
        self.assertTrue(os.path.exists(autostart), "the first run did not switch autostart on")
        for item, expect_marker, expect_entry, state in ((PEMO, True, True, 0), (PEMO, False, True, 1),
                                                         (AUTO, False, False, 0)):
            with self.subTest(item=item, state=state):
                self.host.menu_event(self.item, MENU_PATH, item)
                self.session.until(
                    lambda: os.path.exists(pemo_off) == expect_marker and os.path.exists(autostart) == expect_entry,
                    "the item's handler did not run")
                self.session.until(lambda: [(item, {"toggle-state": state})] in self.watcher.updates(),
                                   "no property update for the new mark: %s" % self.watcher.updates())
                self.assertEqual(self.toggle_state(item), state)

        # The host's right click when it leaves the menu to the item: the menu opens.
        self.host.click(self.item, "ContextMenu", 300, 300)
        self.session.until(self.session.menus, "ContextMenu opened no menu")
        self.session.x("xdotool", "key", "Escape")

        self.host.menu_event(self.item, MENU_PATH, QUIT)
        self.assertEqual(self.client.wait(timeout=DEADLINE), 0)
        self.assertFalse(self.host.has_owner(self.item), "the item stayed on the bus")

    def test_hostile_menu_requests_are_refused_or_answered_briefly(self):
        before = resident_bytes(self.client.pid)
        # Lists beyond what any menu needs: refused before any work is done on them.
        for ids, names in ((3_000_000, []), (60_000, ["x"] * 60_000), ([1, 2], ["label"] * 60_000)):
            with self.subTest(ids=ids if isinstance(ids, int) else len(ids), names=len(names)):
                with self.assertRaises(GLib.Error) as refused:
                    self.host.group_properties(self.item, MENU_PATH, ids, names)
                self.assertEqual(Gio.DBusError.get_remote_error(refused.exception),
                                 "org.freedesktop.DBus.Error.LimitsExceeded")
        # Within the limits, an item asked for again and again is answered once.
        reply = self.host.group_properties(self.item, MENU_PATH, [PEMO] * 1000 + [OPEN, 0, 99, PEMO],
                                           ["label", "x"] * 500)
        self.assertEqual(reply, [(PEMO, {"label": "بيمو يطلعلي وقت التذكير"}), (OPEN, {"label": "افتح تافرين"}),
                                 (0, {})])

        # The client goes on as before: its item on the bus, its windows answering.
        self.assertEqual(len(self.menu_items()), 5)
        self.session.hide_main()
        self.host.click(self.item, "Activate")
        self.session.until(self.session.main_windows, "Activate did not show the main window")
        self.assertEqual(self.watcher.registered(), [self.item])
        # What the requests took is not kept (a generous bound: their messages alone are 11 MiB).
        self.assertLess(resident_bytes(self.client.pid) - before, 256 << 20)


class ConnectionLost(unittest.TestCase):
    """The item's connection to the bus ends under it; an XEmbed tray is there as well."""

    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close_all)
        self.session.start_tray_host()
        self.address = self.session.env["DBUS_SESSION_BUS_ADDRESS"]
        self.proxy = BusProxy(self.address, self.session.home)
        self.addCleanup(self.proxy.stop)
        self.watcher = Watcher(self.address)
        self.addCleanup(self.watcher.stop)
        self.host = Host(self.address)
        self.addCleanup(self.host.close)

    def start_client(self):
        self.client = self.session.start(env={"DBUS_SESSION_BUS_ADDRESS": self.proxy.address})
        self.session.until(self.session.main_windows, "the main window never appeared")

    def test_xembed_icon_stands_in_until_the_item_registers_on_a_new_connection(self):
        self.start_client()
        item = self.session.until(self.watcher.registered, "the item never registered with the watcher")[0]
        self.session.until(lambda: not self.session.tray_icons(), "the XEmbed icon showed beside the item")

        # The bus drops the client, and turns it away for a while, as a restarting bus would.
        self.proxy.cut(self.client.pid)
        self.session.until(lambda: not self.host.has_owner(item), "the item's connection did not end")
        self.session.until(self.session.tray_icons, "the XEmbed icon did not take over from the lost item")

        self.proxy.admit(self.client.pid)
        # The client may be waiting out its longest pause between attempts (32 s) by now.
        again = self.session.until(lambda: self.watcher.registered()[1:], "the item did not register again",
                                   timeout=DEADLINE + 32)
        self.assertNotEqual(again, [item])
        self.session.until(lambda: not self.session.tray_icons(), "the XEmbed icon stayed beside the item")
        _, (_, _, children) = self.host.layout(again[0], MENU_PATH)
        self.assertEqual([i for i, _, _ in children], [OPEN, PEMO, AUTO, SEPARATOR, QUIT])
        self.session.hide_main()
        self.host.menu_event(again[0], MENU_PATH, OPEN)
        self.session.until(self.session.main_windows, "the new item's menu did not show the main window")
        self.assertIsNone(self.client.poll())

    def test_names_that_others_own_keep_no_item_off_the_bus(self):
        # The client starts only once another program owns the names an item might take: those
        # made of the process id, for its first connection and for many after it.
        gate = os.path.join(self.session.home, "gate")
        os.mkfifo(gate)
        wrapper = os.path.join(self.session.home, "gated-client")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nread -r go < {shlex.quote(gate)}\nexec {shlex.quote(self.session.program)} \"$@\"\n")
        os.chmod(wrapper, 0o755)
        self.session.program = wrapper
        self.client = self.session.start(env={"DBUS_SESSION_BUS_ADDRESS": self.proxy.address})
        squatter = Host(self.address)
        self.addCleanup(squatter.close)
        for name in (f"org.kde.StatusNotifierItem-{self.client.pid}-{n}" for n in range(1, 33)):
            self.assertTrue(squatter.own(name), name)
        with open(gate, "w") as f:
            f.write("go\n")
        self.session.until(self.session.main_windows, "the main window never appeared")

        item = self.session.until(self.watcher.registered, "the item never registered with the watcher")[0]
        self.assertEqual(len(self.host.layout(item, MENU_PATH)[1][2]), 5)
        # And again on the connection that follows a lost one.
        self.proxy.cut(self.client.pid)
        self.session.until(lambda: not self.host.has_owner(item), "the item's connection did not end")
        self.proxy.admit(self.client.pid)
        again = self.session.until(lambda: self.watcher.registered()[1:], "the item did not register again",
                                   timeout=DEADLINE + 32)
        self.assertEqual(len(self.host.layout(again[0], MENU_PATH)[1][2]), 5)

    def test_a_bus_that_drops_the_item_after_each_registration_gets_a_few_attempts(self):
        self.start_client()
        self.session.until(self.watcher.items_read, "the item never registered with the watcher")
        # From now on the bus drops the client as soon as the watcher has read its new item.
        self.watcher.on_item_read = lambda name: self.proxy.drop(self.client.pid)
        before = len(self.watcher.registered())
        started = time.monotonic()
        self.proxy.drop(self.client.pid)

        # The registrations in 20 s of the watcher's clock; counting stops early once they are too many.
        def attempts():
            return [round(t - started, 2) for t in self.watcher.registration_times()[before:] if t < started + 20]
        self.session.until(lambda: len(attempts()) > 12 or time.monotonic() >= started + 20, "the watcher stalled")
        self.assertLessEqual(len(attempts()), 12, "registrations at %s s" % attempts())
        self.assertGreaterEqual(len(attempts()), 1, "the item did not come back after it was dropped")
        self.assertIsNone(self.client.poll())


class WatcherComesAndGoes(unittest.TestCase):
    """A desktop whose shell starts after the client and restarts while it runs; an XEmbed
    tray is there as well, as on an X11 desktop with a proxy for such icons."""

    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close_all)
        self.session.start_tray_host()
        self.address = self.session.env["DBUS_SESSION_BUS_ADDRESS"]
        self.watchers = []
        self.addCleanup(lambda: [watcher.stop() for watcher in self.watchers])
        self.host = Host(self.address)
        self.addCleanup(self.host.close)
        self.client = self.session.start()
        self.session.until(self.session.main_windows, "the main window never appeared")

    def start_watcher(self):
        self.watchers.append(Watcher(self.address))
        return self.watchers[-1]

    def switch_assistant_in_the_xembed_menu(self, icon):
        self.session.open_menu(icon)
        self.session.choose_with_keys(["Down", "Down"])

    def test_xembed_icon_stands_in_while_no_watcher_has_the_item(self):
        pemo_off = os.path.join(self.session.env["XDG_CONFIG_HOME"], "com.tavrinai.desktop", "pemo-off")
        icons = self.session.until(self.session.tray_icons, "without a watcher the XEmbed icon did not show")
        self.switch_assistant_in_the_xembed_menu(icons[0])
        self.session.until(lambda: os.path.exists(pemo_off), "the XEmbed menu did not switch the assistant off")

        # A watcher comes: the item registers with the mark as it was left, the XEmbed icon goes.
        first = self.start_watcher()
        item = self.session.until(first.registered, "the item did not register with a watcher that came later")[0]
        self.session.until(lambda: not self.session.tray_icons(), "the XEmbed icon stayed beside the item")
        _, (_, _, children) = self.host.layout(item, MENU_PATH)
        self.assertEqual({i: props.get("toggle-state") for i, props, _ in children}[PEMO], 0)
        self.host.menu_event(item, MENU_PATH, PEMO)
        self.session.until(lambda: not os.path.exists(pemo_off), "the item's menu did not switch the assistant on")

        # The desktop shell restarts: the XEmbed icon meanwhile, its mark as the item left it...
        first.stop()
        icons = self.session.until(self.session.tray_icons, "the icon was lost when the watcher left")
        self.switch_assistant_in_the_xembed_menu(icons[0])
        self.session.until(lambda: os.path.exists(pemo_off), "the XEmbed menu's mark did not follow the item's")

        # ...then the item again.
        second = self.start_watcher()
        self.assertEqual(self.session.until(second.registered, "the item did not register again"), [item])
        self.session.until(lambda: not self.session.tray_icons(), "the XEmbed icon stayed beside the item")
        self.assertIsNone(self.client.poll())

if __name__ == "__main__":
    unittest.main()
