"""The real client against a stand-in of the service: the start page moves on to sign-in,
service pages get the injected style sheet, the companion shows its page, and links to
other sites go to the desktop's browser while the window stays where it is."""
import os
import unittest

from harness import Session, terminate, web_processes

# Every page reports what the client did to it, and keeps reporting while it lives.
REPORTER = """
<script>
  function report(kind) {
    var css = document.getElementById('kx-desktop-css');
    fetch('/report?kind=' + kind + '&css=' + (css ? 1 : 0) + '&href=' + encodeURIComponent(location.href)
          + '&wrapped=' + (String(history.pushState).indexOf('[native code]') < 0 ? 1 : 0));
  }
  window.addEventListener('load', function () {
    setTimeout(function () { report('load'); }, 300);
    setInterval(function () { report('alive'); }, 400);
  });
</script>"""

LOGIN = """<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>دخول</title></head>
<body style="margin:0">
<main><p>صفحة الدخول</p>
<a id="outside" href="https://outside.example/path?q=1"
   style="position:fixed;left:0;top:50%;width:100%;height:50%;background:#2459f8;display:block">outside</a>
</main>""" + REPORTER + "</body></html>"

BUDDY = """<!doctype html><html><body style="background:transparent">""" + REPORTER.replace(
    "report('load')", "report('buddy')").replace("report('alive')", "0") + "</body></html>"


# The companion page calls native commands: one it is granted, one it is not, one with
# arguments nested past the shell's limit, one whose arguments hold a lone surrogate, and one
# posted straight to the handler without the invoke key. Each answer is reported as it settles.
BUDDY_CALLS = """<!doctype html><html><body><script>
function send(kind, fields) {
  fields.kind = kind;
  fetch('/report?' + new URLSearchParams(fields));
}
function call(kind, command, args) {
  window.__webshell_invoke(command, args).then(function (value) { send(kind, {ok: 1, value: JSON.stringify(value)}); },
                                              function (error) { send(kind, {ok: 0, error: String(error)}); });
}
window.addEventListener('load', function () {
  if (!window.__webshell_invoke) return send('missing', {});
  var deep = [];
  for (var i = 0; i < 1000; i++) deep = [deep];
  call('granted', 'plugin:window|set_focus', {});
  call('refused', 'plugin:app|version', {});
  call('deep', 'plugin:window|set_focus', {label: deep});
  call('surrogate', 'plugin:window|set_focus', {label: '\\ud800'});
  window.webkit.messageHandlers.__webshell_ipc.postMessage({command: 'plugin:window|set_focus', key: 'guess', args: deep})
    .then(function (answer) { send('foreign', {answer: JSON.stringify(answer)}); });
});
</script></body></html>"""


class ServicePages(unittest.TestCase):
    def setUp(self):
        self.session = Session(service_pages={"/login": LOGIN, "/buddy-float": BUDDY})
        self.addCleanup(self.session.close_all)
        self.service = self.session.service

    def test_start_page_signs_in_and_service_pages_get_the_script(self):
        opened = self.session.record_opened_urls("https")
        client = self.session.start()
        windows = self.session.wait_visible()

        # The start page probed the service and replaced itself with the sign-in page.
        loads = self.session.until(lambda: self.service.reports_of("load"),
                                   "the sign-in page never loaded: %s" % self.service.requests)
        self.assertTrue(any(r.startswith("/version.json?t=") for r in self.service.requests))
        self.assertEqual(loads[0]["href"], "https://tavrinai.com/login")
        self.assertEqual(loads[0]["css"], "1", "the style sheet was not injected")
        self.assertEqual(loads[0]["wrapped"], "1")

        # The companion window shows its own page, without the main window's script.
        buddy = self.session.until(lambda: self.service.reports_of("buddy"), "the companion's page never loaded")
        self.assertEqual(buddy[0]["href"], "https://tavrinai.com/buddy-float")
        self.assertEqual((buddy[0]["css"], buddy[0]["wrapped"]), ("0", "0"))
        # Both service pages share one web process.
        self.assertEqual(len(web_processes(client)), 1)

        # A click on a link to another site: handed to the desktop's handler, the window stays.
        geometry = self.session.geometry(windows[0])
        x, y = geometry["X"] + 680, geometry["Y"] + 700
        self.session.x("xdotool", "mousemove", str(x), str(y), "click", "1")
        self.session.until(lambda: os.path.exists(opened), "the outside address was not handed to the desktop")
        with open(opened) as f:
            self.assertEqual(f.read().split(), ["https://outside.example/path?q=1"])
        # The page lives on: it keeps reporting, from where it was.
        before = len(self.service.reports_of("alive"))
        self.session.until(lambda: len(self.service.reports_of("alive")) >= before + 2, "the sign-in page stopped living")
        alive = self.service.reports_of("alive")[before:]
        self.assertEqual({r["href"] for r in alive}, {"https://tavrinai.com/login"})
        self.assertEqual(len(self.service.reports_of("load")), 1)
        self.assertEqual(terminate(client), 0)



class PageCommands(unittest.TestCase):
    def setUp(self):
        self.session = Session(service_pages={"/login": LOGIN, "/buddy-float": BUDDY_CALLS})
        self.addCleanup(self.session.close_all)
        self.service = self.session.service

    def test_service_page_reaches_only_its_commands(self):
        client = self.session.start()
        kinds = ("granted", "refused", "deep", "surrogate", "foreign")
        settled = self.session.wait_for(lambda: all(self.service.reports_of(k) for k in kinds))
        self.assertTrue(settled, "calls never settled: %s" % self.service.reports)
        self.assertFalse(self.service.reports_of("missing"))
        answer = {k: self.service.reports_of(k)[0] for k in kinds}
        self.assertEqual(answer["granted"]["ok"], "1")
        self.assertEqual((answer["refused"]["ok"], answer["refused"]["error"]),
                         ("0", "Command plugin:app|version not allowed by ACL"))
        self.assertEqual((answer["deep"]["ok"], answer["deep"]["error"]),
                         ("0", "page call refused: the message nests deeper than 32 levels"))
        self.assertEqual((answer["surrogate"]["ok"], answer["surrogate"]["error"]),
                         ("0", "page call refused: the message holds a lone surrogate, which is not Unicode text"))
        # Without the key nothing runs and nothing is answered.
        self.assertEqual(answer["foreign"]["answer"], "null")
        self.assertIsNone(client.poll(), "the client ended")
        self.assertEqual(terminate(client), 0)


if __name__ == "__main__":
    unittest.main()
