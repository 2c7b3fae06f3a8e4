"""A service page that embeds a frame of another site. After a click of the user inside the
frame, the frame sends the whole window to a blob address of its own making, which would
show its own page full window with no address bar: the main window stays on the service, and
the service's own blob pages still open in it. The frame posts to the page bridge as much as
it likes: nothing answers, and the client says little about it."""
import unittest

from harness import Session, terminate

OTHER_HOST = "other.example"


def reporter(kind_expression):
    """Script that reports to the service, from any origin; the request arrives whether or not
    the page may read the answer, and also when the page is being left."""
    return ("fetch('https://tavrinai.com/report?' + new URLSearchParams({kind: " + kind_expression +
            ", href: location.href}), {mode: 'no-cors', keepalive: true});")


# The other site's page, in a frame on the left half of the service page. It shows itself as a
# blob page of its own making, in the frame; a click there makes another one and sends the top
# window to it.
FRAME = """<!doctype html><html><head><meta charset="utf-8"><title>frame</title></head><body><script>
function report(kind) { """ + reporter("kind") + """ }
function inFrame() {
  document.body.addEventListener('click', function () {
    var fake = '<!doctype html><html><head><meta charset="utf-8"><title>fake</title></head><body><script>' +
               report + 'report("hijacked");<\\/script></body></html>';
    report('clicked');
    top.location = URL.createObjectURL(new Blob([fake], {type: 'text/html'}));
  });
  setInterval(function () { report('frame-alive'); }, 300);
  report('frame');
}
var page = '<!doctype html><html><head><meta charset="utf-8"></head>' +
           '<body style="margin:0;height:100vh;background:#c01860"><script>' + report + '(' + inFrame + ')();<\\/script></body></html>';
location.replace(URL.createObjectURL(new Blob([page], {type: 'text/html'})));
</script></body></html>"""

# The service page: the frame on the left, and on the right a part whose click shows a blob
# page of the service's own.
LOGIN = """<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>دخول</title></head>
<body style="margin:0">
<iframe src="https://""" + OTHER_HOST + """/frame" style="position:fixed;left:0;top:0;width:50%;height:100%;border:0"></iframe>
<div id="own" style="position:fixed;left:50%;top:0;width:50%;height:100%;background:#2459f8"></div>
<script>
function report(kind) { """ + reporter("kind") + """ }
document.getElementById('own').addEventListener('click', function () {
  var own = '<!doctype html><html><head><meta charset="utf-8"><title>own</title></head><body><script>' +
            report + 'report("own-blob");<\\/script></body></html>';
  location.href = URL.createObjectURL(new Blob([own], {type: 'text/html'}));
});
report('service');
</script></body></html>"""


# A frame that posts to the page bridge's handler, which WebKit gives every frame, messages of
# every shape a page may try: without a key, with guessed keys of any length, not objects.
# It reports the answers it got, each told once.
FLOOD_FRAME = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
function report(kind, answers) { """ + reporter("kind").replace("href: location.href", "href: location.href, answers: answers") + """ }
var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__webshell_ipc;
if (!handler) {
  report('no-handler', '');
} else {
  var shapes = [{command: 'plugin:window|show', args: {}},
                {command: 'plugin:window|show', args: {}, key: 'guess'},
                {command: 'plugin:window|show', args: {}, key: Array(65).join('0')},
                {command: 'plugin:window|show', args: {}, key: Array(1 << 16).join('k')},
                {command: 'plugin:window|show', key: 7}, 'text', [1, 2], 42, null];
  var posts = [];
  for (var i = 0; i < 100; i++) shapes.forEach(function (shape) { posts.push(handler.postMessage(shape)); });
  Promise.all(posts).then(function (answers) {
    var told = {};
    answers.forEach(function (answer) { told[JSON.stringify(answer)] = 1; });
    report('flooded', Object.keys(told).join(' '));
  });
}
</script></body></html>"""

FLOOD_LOGIN = """<!doctype html><html><head><meta charset="utf-8"></head><body>
<iframe src="https://""" + OTHER_HOST + """/flood-frame"></iframe></body></html>"""


class FrameOfAnotherOrigin(unittest.TestCase):
    def start(self, login):
        self.session = Session(service_pages={"/login": login, "/frame": FRAME, "/flood-frame": FLOOD_FRAME,
                                              "/buddy-float": "<!doctype html>"},
                               other_hosts=(OTHER_HOST,))
        self.addCleanup(self.session.close_all)
        self.service = self.session.service
        return self.session.start()

    def report(self, kind, failure):
        return self.session.until(lambda: self.service.reports_of(kind), failure)[0]

    def click_at(self, window, x_fraction):
        self.session.x("xdotool", "windowactivate", "--sync", window)
        g = self.session.geometry(window)
        self.session.x("xdotool", "mousemove", str(g["X"] + int(g["WIDTH"] * x_fraction)),
                       str(g["Y"] + g["HEIGHT"] // 2), "click", "1")

    def test_a_frame_cannot_take_the_main_window_to_its_blob_page(self):
        client = self.start(LOGIN)
        main = self.session.wait_visible()[0]
        self.assertEqual(self.report("service", "the service page never loaded")["href"], "https://tavrinai.com/login")
        # The frame shows its own blob page in itself.
        frame = self.report("frame", "the frame's blob page never loaded")["href"]
        self.assertTrue(frame.startswith(f"blob:https://{OTHER_HOST}/"), frame)

        # A real click in the frame: it sends the top window to its own blob page. The window
        # stays on the service page, and the frame in it lives on.
        self.click_at(main, 0.25)
        self.report("clicked", "the click in the frame was not taken")
        alive = len(self.service.reports_of("frame-alive"))
        self.session.until(lambda: self.service.reports_of("hijacked") or
                           len(self.service.reports_of("frame-alive")) >= alive + 2, "the frame stopped")
        self.assertEqual(self.service.reports_of("hijacked"), [])

        # A click on the service's part: its own blob page opens in the main window. Had the
        # frame's page been let in, it would be in the main window by now and report itself.
        self.click_at(main, 0.75)
        self.session.until(lambda: self.service.reports_of("own-blob") or self.service.reports_of("hijacked"),
                           "neither blob page loaded")
        self.assertEqual(self.service.reports_of("hijacked"), [])
        own = self.service.reports_of("own-blob")[0]["href"]
        self.assertTrue(own.startswith("blob:https://tavrinai.com/"), own)
        self.assertEqual(len(self.session.main_windows()), 1)
        self.assertEqual(terminate(client), 0)

    def test_a_frame_flooding_the_bridge_gets_no_answer_and_little_is_said(self):
        client = self.start(FLOOD_LOGIN)
        flooded = self.report("flooded", "the frame's messages were never answered")
        self.assertFalse(self.service.reports_of("no-handler"))
        self.assertEqual(flooded["answers"], "null")
        # 900 messages, 300 of them with a guessed key: a line for the first of each kind, and
        # a count if a minute went by meanwhile.
        said = [line for line in self.session.stderr_of(client).splitlines()
                if "invoke key" in line or "page call" in line]
        self.assertLessEqual(len(said), 4, "\n".join(said[:10]))
        self.assertEqual(terminate(client), 0)


if __name__ == "__main__":
    unittest.main()
