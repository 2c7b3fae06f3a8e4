"""New windows that the service's pages open: after a click, a blob address or an empty
window.open() opens a plain window of the client with that content, which the page gets
back, and a middle click opens its link in one; without a click nothing opens. Such a
window has none of the client's script, keeps the service pages it goes to, and sends
outside addresses to the desktop's browser without opening a window."""
import json
import os
import unittest

from harness import Session, count_pixels, terminate

# Colours of the two new windows' pages, far from anything else on the screen.
EXPORT_RGB = (0x18, 0xC0, 0x60)
PRINT_RGB = (0xC0, 0x18, 0x60)

# What a page in a window reports of the client: its style sheet, its history hooks, its
# command bridge.
CLIENT_PARTS = ("css: document.getElementById('kx-desktop-css') ? 1 : 0,"
                " wrapped: String(history.pushState).indexOf('[native code]') < 0 ? 1 : 0,"
                " bridge: window.__webshell_invoke ? 1 : 0")

# The main window's page: two halves, each opening a window on a click, a link along the
# bottom, and an attempt at a window without a click as soon as it has loaded.
LOGIN = """<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>دخول</title></head>
<body style="margin:0">
<div id="export" style="position:fixed;left:0;top:0;width:50%;height:80%;background:#2459f8"></div>
<div id="print" style="position:fixed;left:50%;top:0;width:50%;height:80%;background:#f8a024"></div>
<a href="/jobs" style="position:fixed;left:0;top:80%;width:100%;height:20%;display:block;background:#8024f8">jobs</a>
<script>
function send(kind, fields) {
  fields = fields || {};
  fields.kind = kind;
  return fetch('https://tavrinai.com/report?' + new URLSearchParams(fields));
}
// A page for a new window, coloured all over, that reports what it got from the client and
// does `action` on a click anywhere.
function page(title, colour, action) {
  return '<!doctype html><html><head><meta charset="utf-8"><title>' + title + '</title></head>' +
    '<body style="margin:0;height:100vh;background:' + colour + '"><script>' +
    send + 'send("opened", {title: document.title, """ + CLIENT_PARTS.replace("'", '\\"') + """});' +
    'document.body.onclick = ' + action + ';<\\/script></body></html>';
}
function blobOf(html) { return URL.createObjectURL(new Blob([html], {type: 'text/html'})); }
document.getElementById('export').addEventListener('click', function () {
  var w = window.open(blobOf(page('تصدير', '#18c060', function () {
    send('outside', {returned: window.open('https://outside.example/from-window') ? 1 : 0});
  })));
  send('export', {returned: w ? 1 : 0});
});
document.getElementById('print').addEventListener('click', function () {
  var w = window.open();
  if (w) {
    w.document.write(page('طباعة', '#c01860', function () { location.href = 'https://tavrinai.com/inner'; }));
    w.document.close();
  }
  send('print', {returned: w ? 1 : 0});
});
window.addEventListener('load', function () {
  var w = window.open(blobOf(page('بلا نقرة', '#000000', function () {})));
  send('ungestured', {returned: w ? 1 : 0});
  setInterval(function () { send('alive', {href: location.href}); }, 400);
});
</script></body></html>"""



def service_page(kind, title):
    """A service page that reports where it is and what it has of the client."""
    return ("""<!doctype html><html><head><meta charset="utf-8"><title>""" + title + """</title></head><body><script>
fetch('/report?' + new URLSearchParams({kind: '""" + kind + """', href: location.href, """ + CLIENT_PARTS + """}));
</script></body></html>""")


class NewWindows(unittest.TestCase):
    def setUp(self):
        pages = {"/login": LOGIN, "/inner": service_page("inner", "داخلي"), "/jobs": service_page("jobs", "وظائف"),
                 "/buddy-float": "<!doctype html>"}
        self.session = Session(service_pages=pages)
        self.addCleanup(self.session.close_all)
        self.service = self.session.service

    def report(self, kind, failure):
        return self.session.until(lambda: self.service.reports_of(kind), failure)[0]

    def click_in(self, window, x, y):
        """Brings the window to the front and clicks into it, (x, y) from its corner."""
        self.session.x("xdotool", "windowactivate", "--sync", window)
        geometry = self.session.geometry(window)
        self.session.x("xdotool", "mousemove", str(geometry["X"] + x), str(geometry["Y"] + y), "click", "1")

    def seen(self, window, rgb, name):
        """True when most of the window shows its page's colour on screen."""
        g = self.session.geometry(window)
        image = self.session.screenshot(name)
        box = (g["X"] + 20, g["Y"] + 20, g["X"] + g["WIDTH"] - 20, g["Y"] + g["HEIGHT"] - 20)
        inside = count_pixels(image, box, lambda r, gr, b: abs(r - rgb[0]) + abs(gr - rgb[1]) + abs(b - rgb[2]) < 30)
        return inside > (box[2] - box[0]) * (box[3] - box[1]) // 2

    def test_a_click_opens_the_pages_window_and_nothing_else_does(self):
        opened_urls = self.session.record_opened_urls("https")
        client = self.session.start()
        main = self.session.wait_visible()[0]
        ungestured = self.report("ungestured", "the sign-in page never loaded")
        # The popup blocker: without a click the page gets nothing and no window opens.
        self.assertEqual(ungestured["returned"], "0")
        self.assertFalse(self.session.visible_windows("بلا نقرة"))

        # A click on the left half: a window with the blob's page, which the page got back.
        self.click_in(main, 200, 300)
        self.assertEqual(self.report("export", "the click was not taken")["returned"], "1")
        export = self.session.wait_visible("تصدير")[0]
        opened = self.report("opened", "the new window's page never ran")
        # A plain window: none of the client's script, style or commands in its page.
        self.assertEqual((opened["title"], opened["css"], opened["wrapped"], opened["bridge"]),
                         ("تصدير", "0", "0", "0"))
        self.session.until(lambda: self.seen(export, EXPORT_RGB, "new-window-export"), "the new window shows no page")

        # A click on the right half: an empty window that the page writes its own page into.
        self.click_in(main, 1000, 300)
        self.assertEqual(self.report("print", "the click was not taken")["returned"], "1")
        printed = self.session.wait_visible("طباعة")[0]
        self.session.until(lambda: self.seen(printed, PRINT_RGB, "new-window-print"),
                           "the written window shows nothing")
        self.assertEqual([r["bridge"] for r in self.service.reports_of("opened")], ["0", "0"])

        # What a new window opens outside the service goes to the browser; no window opens.
        windows = self.session.client_windows()
        self.click_in(export, 100, 100)
        self.assertEqual(self.report("outside", "the click in the new window was not taken")["returned"], "0")
        self.session.until(lambda: os.path.exists(opened_urls), "the outside address was not handed to the desktop")
        with open(opened_urls) as f:
            self.assertEqual(f.read().split(), ["https://outside.example/from-window"])
        self.assertEqual(self.session.client_windows(), windows)

        # A service page that a new window goes to stays in it, without the client's script.
        self.click_in(printed, 100, 100)
        inner = self.report("inner", "the new window did not go to the service page")
        self.assertEqual((inner["href"], inner["css"], inner["wrapped"], inner["bridge"]),
                         ("https://tavrinai.com/inner", "0", "0", "0"))
        self.session.wait_visible("داخلي")

        # A middle click on a link opens it in a new window too, as in a browser.
        self.session.x("xdotool", "windowactivate", "--sync", main)
        geometry = self.session.geometry(main)
        self.session.x("xdotool", "mousemove", str(geometry["X"] + 600), str(geometry["Y"] + geometry["HEIGHT"] - 60),
                       "click", "2")
        jobs = self.report("jobs", "the middle-clicked link did not open")
        self.assertEqual((jobs["href"], jobs["css"], jobs["wrapped"], jobs["bridge"]),
                         ("https://tavrinai.com/jobs", "0", "0", "0"))
        self.session.wait_visible("وظائف")

        # Its close button closes it; the main window and its page stay as they were.
        self.session.close("داخلي")
        self.session.until(lambda: not self.session.visible_windows("داخلي"), "the new window did not close")
        before = len(self.service.reports_of("alive"))
        self.session.until(lambda: len(self.service.reports_of("alive")) >= before + 2, "the sign-in page stopped")
        self.assertEqual({r["href"] for r in self.service.reports_of("alive")}, {"https://tavrinai.com/login"})
        self.assertTrue(self.session.visible_windows("تصدير"))
        self.assertEqual(len(self.session.main_windows()), 1)

        # The end of the session closes the rest; only the main window's state is kept.
        self.assertEqual(terminate(client), 0)
        state = os.path.join(self.session.env["XDG_CONFIG_HOME"], "com.tavrinai.desktop", ".window-state.json")
        with open(state, encoding="utf-8") as f:
            self.assertEqual(list(json.load(f)), ["main"])


if __name__ == "__main__":
    unittest.main()
