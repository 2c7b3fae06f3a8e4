"""The client installed like a Linux desktop program into a scratch prefix: its desktop
entry, its icons in the hicolor theme, and windows whose class is the one the entry names."""
import configparser
import os
import shlex
import struct
import subprocess
import unittest

from harness import TITLE, Session

ICON_SIZES = (16, 24, 32, 48, 64, 256)


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", path
    return struct.unpack(">II", header[16:24])


class Install(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close_all)
        # A blank in the prefix: the entry's Exec must quote the path.
        self.prefix = os.path.join(self.session.home, "installed tavrin")
        done = subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["BUILD_DIR"],
                               "--prefix", self.prefix], capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_entry_icons_and_window_class(self):
        path = os.path.join(self.prefix, "share", "applications", "com.tavrinai.desktop.desktop")
        validated = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True, timeout=60)
        self.assertEqual((validated.returncode, validated.stdout + validated.stderr), (0, ""))
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(path, encoding="utf-8")
        entry = parser["Desktop Entry"]
        self.assertEqual((entry["Name"], entry["Name[ar]"]), ("Tavrin", TITLE))
        self.assertEqual(entry["Icon"], "com.tavrinai.desktop")
        program = shlex.split(entry["Exec"])
        self.assertEqual(program, [os.path.join(self.prefix, "bin", "tavrin")])
        self.assertTrue(os.access(program[0], os.X_OK))

        icons = os.path.join(self.prefix, "share", "icons", "hicolor")
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = os.path.join(icons, f"{size}x{size}", "apps", entry["Icon"] + ".png")
                self.assertEqual(png_size(icon), (size, size))
        self.assertTrue(os.path.isfile(os.path.join(icons, "scalable", "apps", entry["Icon"] + ".svg")))

        # Docks match the installed program's windows to the entry by their class.
        self.session.program = program[0]
        self.session.start()
        windows = self.session.wait_visible()
        wm_class = self.session.x("xprop", "-id", windows[0], "WM_CLASS").stdout
        self.assertEqual(wm_class.split("=", 1)[1].strip(), '"%s", "%s"' % ((entry["StartupWMClass"],) * 2))


if __name__ == "__main__":
    unittest.main()
