"""The autostart entry that the first run writes, as the desktop uses it at login: loaded and
started through GLib, it starts this very program, wherever it lies."""
import os
import shutil
import subprocess
import sys
import unittest

from harness import CLIENT, DEADLINE, Session, terminate

# What the desktop does with an autostart entry at login.
LAUNCH = """
import sys
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
if info is None:
    sys.exit("GLib refused the entry")
info.launch([], None)
"""


class Autostart(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close_all)

    def test_the_entry_starts_the_program_from_a_folder_whose_name_is_not_utf8(self):
        # A folder named in Latin-1, as an older system or an archive may have made it.
        folder = os.path.join(self.session.home, os.fsdecode(b"caf\xe9"))
        os.makedirs(folder)
        self.session.program = os.path.join(folder, "tavrin")
        shutil.copy2(CLIENT, self.session.program)

        client = self.session.start()
        self.session.wait_visible()
        # The first run switched autostart on: the system-wide entry when it may write there.
        entries = [os.path.join(self.session.env["XDG_CONFIG_DIRS"], "autostart", "Tavrin.desktop"),
                   os.path.join(self.session.env["XDG_CONFIG_HOME"], "autostart", "Tavrin.desktop")]
        self.session.until(lambda: any(map(os.path.exists, entries)), "the first run wrote no autostart entry")
        entry = next(filter(os.path.exists, entries))

        self.session.close()
        self.session.until(lambda: not self.session.visible_windows(), "the window is still shown after closing it")
        # The program the entry starts is a second launch: it hands over, and the window is back.
        launched = subprocess.run([sys.executable, "-c", LAUNCH, entry], env=self.session.env, capture_output=True,
                                  text=True, timeout=DEADLINE)
        with open(entry, encoding="utf-8", errors="replace") as f:
            text = f.read()
        self.assertEqual(launched.returncode, 0, launched.stderr + text)
        self.session.until(self.session.visible_windows, "the entry did not start the program:\n" + text)
        self.assertIsNone(client.poll())
        self.assertEqual(terminate(client), 0)


if __name__ == "__main__":
    unittest.main()
