"""The real client's tray icon in an XEmbed tray host (trayer): clicks on the icon, its menu,
and quitting from the menu."""
import json
import os
import subprocess
import time
import unittest

from harness import TITLE, Session, terminate

# The tray icon's window carries the same title as the main window; it is told apart by size.
ICON_MAX_SIDE = 64


class Tray(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        tray_host = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "100",
             "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false"],
            env=self.session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.session.clients.append(tray_host)
        self.assertTrue(self.session.wait_for(
            lambda: self.session.x("xdotool", "search", "--onlyvisible", "--class", "trayer").stdout.split(),
            timeout=10), "the tray host did not start")
        self.client = self.session.start()
        self.assertTrue(self.session.wait_for(self.main_windows), "the main window never appeared")
        self.icon = self.session.wait_for(self.icon_window)
        self.assertTrue(self.icon, "no tray icon in the tray host")

    def tearDown(self):
        self.session.close_all()

    def split_windows(self):
        icons, mains = [], []
        for window in self.session.visible_windows():
            geometry = self.session.geometry(window)
            small = geometry.get("WIDTH", 0) <= ICON_MAX_SIDE and geometry.get("HEIGHT", 0) <= ICON_MAX_SIDE
            (icons if small else mains).append(window)
        return icons, mains

    def main_windows(self):
        return self.split_windows()[1]

    def icon_window(self):
        icons = self.split_windows()[0]
        return icons[0] if icons else None

    def client_windows(self):
        out = self.session.x("xdotool", "search", "--onlyvisible", "--class", "tavrin").stdout
        return set(out.split())

    def click_icon(self, button):
        self.session.x("xdotool", "mousemove", "--window", self.icon, "10", "10")
        self.session.x("xdotool", "click", str(button))

    def hide_main(self):
        self.session.close()
        self.assertTrue(self.session.wait_for(lambda: not self.main_windows(), timeout=10),
                        "closing did not hide the main window")

    def open_menu(self):
        """Right-clicks the icon and returns the menu's window."""
        before = self.client_windows()
        self.click_icon(3)
        menu = self.session.wait_for(lambda: self.client_windows() - before, timeout=10)
        self.assertTrue(menu, "no menu opened on a right click")
        return menu

    def choose(self, keys):
        """Walks the open menu with the keyboard and activates the item reached."""
        for key in keys:
            self.session.x("xdotool", "key", key)
            time.sleep(0.2)
        self.session.x("xdotool", "key", "Return")

    def config_file(self, name):
        return os.path.join(self.session.env["XDG_CONFIG_HOME"], "com.tavrinai.desktop", name)

    def test_left_click_brings_the_hidden_main_window_back(self):
        self.hide_main()
        self.click_icon(1)
        self.assertTrue(self.session.wait_for(self.main_windows, timeout=10),
                        "a left click on the icon did not show the main window")
        self.assertIsNone(self.client.poll())

    def test_right_click_opens_the_menu_only_and_quit_ends_with_zero(self):
        self.hide_main()
        self.open_menu()
        time.sleep(0.5)
        self.assertEqual(self.main_windows(), [], "a right click showed the main window")
        self.choose(["Up"])  # from the top, Up wraps round to the last item: quit
        self.assertEqual(self.client.wait(timeout=15), 0)
        # The window was hidden in the tray when the exit began.
        with open(self.config_file(".window-state.json"), encoding="utf-8") as f:
            self.assertFalse(json.load(f)["main"]["visible"])

    def test_assistant_item_after_the_companion_window_was_closed(self):
        self.assertTrue(self.session.wait_visible("Pemo"))
        self.session.close("Pemo")
        self.assertTrue(self.session.wait_for(lambda: not self.session.visible_windows("Pemo"), timeout=10))
        self.open_menu()
        self.choose(["Down", "Down"])  # the second item: the assistant
        self.assertTrue(self.session.wait_for(lambda: os.path.exists(self.config_file("pemo-off")), timeout=10),
                        "switching the assistant off left no marker")
        self.assertIsNone(self.client.poll())
        self.assertEqual(terminate(self.client), 0)
        # Nothing may reach the closed window's freed widgets. (GDK reports a frame-clock
        # complaint of its own while an icon is embedded; it has nothing to do with this.)
        complaints = [line for line in self.session.stderr_of(self.client).splitlines()
                      if "CRITICAL" in line and "gdk_window_thaw_toplevel_updates" not in line]
        self.assertEqual(complaints, [])


if __name__ == "__main__":
    unittest.main()
