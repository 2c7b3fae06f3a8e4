"""The real client's tray icon in an XEmbed tray host (trayer), on a desktop whose session bus
has no StatusNotifierItem watcher: clicks on the icon, its menu, and quitting from the menu."""
import json
import os
import unittest

from harness import DEADLINE, Session, terminate


class Tray(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close_all)
        self.session.start_tray_host()
        self.client = self.session.start()
        self.session.until(self.session.main_windows, "the main window never appeared")
        self.icon = self.session.until(self.session.tray_icons, "no tray icon in the tray host")[0]

    def config_file(self, name):
        return os.path.join(self.session.env["XDG_CONFIG_HOME"], "com.tavrinai.desktop", name)

    def test_left_click_brings_the_hidden_main_window_back(self):
        self.session.hide_main()
        self.session.click(self.icon, 1)
        self.session.until(self.session.main_windows, "a left click on the icon did not show the main window")
        self.assertIsNone(self.client.poll())

    def test_right_click_opens_the_menu_only_and_quit_ends_with_zero(self):
        self.session.hide_main()
        self.session.open_menu(self.icon)
        self.session.stays(lambda: not self.session.main_windows(), "a right click showed the main window", seconds=1.0)
        self.session.choose_with_keys(["Up"])  # from the top, Up wraps round to the last item: quit
        self.assertEqual(self.client.wait(timeout=DEADLINE), 0)
        # The window was hidden in the tray when the exit began.
        with open(self.config_file(".window-state.json"), encoding="utf-8") as f:
            self.assertFalse(json.load(f)["main"]["visible"])

    def test_assistant_item_after_the_companion_window_was_closed(self):
        self.session.wait_visible("Pemo")
        self.session.close("Pemo")
        self.session.until(lambda: not self.session.visible_windows("Pemo"), "closing did not hide the companion window")
        self.session.open_menu(self.icon)
        self.session.choose_with_keys(["Down", "Down"])  # the second item: the assistant
        self.session.until(lambda: os.path.exists(self.config_file("pemo-off")), "switching the assistant off left no marker")
        self.assertIsNone(self.client.poll())
        self.assertEqual(terminate(self.client), 0)
        # Nothing may reach the closed window's freed widgets. (GDK reports a frame-clock
        # complaint of its own while an icon is embedded; it has nothing to do with this.)
        complaints = [line for line in self.session.stderr_of(self.client).splitlines()
                      if "CRITICAL" in line and "gdk_window_thaw_toplevel_updates" not in line]
        self.assertEqual(complaints, [])


if __name__ == "__main__":
    unittest.main()
