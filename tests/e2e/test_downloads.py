"""Downloads stay the web view's: an attachment and a link with a `download` attribute on a
service page each land whole in the session's download folder, and the page stays where it
was."""
import os
import random
import unittest

from harness import Session, terminate
from service import File

# Bytes that no transfer mangles unnoticed: every value, in a seeded order, large enough to
# come in many pieces.
rng = random.Random(21)
REPORT = bytes(rng.randrange(256) for _ in range(600_000))
NOTES = bytes(rng.randrange(256) for _ in range(300_000))

LOGIN = """<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>دخول</title></head>
<body style="margin:0">
<a href="/export/report" style="position:fixed;left:0;top:0;width:50%;height:100%;display:block;background:#2459f8">a</a>
<a href="/files/notes.bin" download="notes.bin"
   style="position:fixed;left:50%;top:0;width:50%;height:100%;display:block;background:#f8a024">b</a>
<script>
window.addEventListener('load', function () {
  fetch('/report?kind=load');
  setInterval(function () { fetch('/report?kind=alive&href=' + encodeURIComponent(location.href)); }, 400);
});
</script></body></html>"""


class Downloads(unittest.TestCase):
    def setUp(self):
        pages = {
            "/login": LOGIN,
            "/buddy-float": "<!doctype html>",
            # A service answer that is to be saved, not shown.
            "/export/report": File(REPORT, "text/csv", {"Content-Disposition": 'attachment; filename="report.csv"'}),
            "/files/notes.bin": File(NOTES, "application/octet-stream"),
        }
        self.session = Session(service_pages=pages)
        self.addCleanup(self.session.close_all)
        self.service = self.session.service
        # The desktop's download folder, as the XDG user directories name it.
        self.downloads = os.path.join(self.session.home, "Transfers")
        os.makedirs(self.downloads)
        os.makedirs(self.session.env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(self.session.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Transfers"\n')

    def saved(self, name, data):
        path = os.path.join(self.downloads, name)
        try:
            with open(path, "rb") as f:
                return f.read() == data
        except OSError:
            return False

    def test_attachments_and_download_links_land_whole_in_the_download_folder(self):
        opened = self.session.record_opened_urls("https")
        client = self.session.start()
        main = self.session.wait_visible()[0]
        self.session.until(lambda: self.service.reports_of("load"), "the sign-in page never loaded")
        geometry = self.session.geometry(main)
        for x, name, data in ((200, "report.csv", REPORT), (1000, "notes.bin", NOTES)):
            self.session.x("xdotool", "mousemove", str(geometry["X"] + x), str(geometry["Y"] + 300), "click", "1")
            self.session.until(lambda: self.saved(name, data), f"{name} never landed whole in {self.downloads}: "
                                                                f"{sorted(os.listdir(self.downloads))}")

        # The page lives on where it was, loaded once; nothing went to the browser.
        before = len(self.service.reports_of("alive"))
        self.session.until(lambda: len(self.service.reports_of("alive")) >= before + 2, "the sign-in page stopped")
        self.assertEqual({r["href"] for r in self.service.reports_of("alive")}, {"https://tavrinai.com/login"})
        self.assertEqual(len(self.service.reports_of("load")), 1)
        self.assertEqual(sorted(os.listdir(self.downloads)), ["notes.bin", "report.csv"])
        self.assertFalse(os.path.exists(opened))
        self.assertEqual(terminate(client), 0)


if __name__ == "__main__":
    unittest.main()
