"""Files dragged from a file manager: the main window leaves them to its page, which takes
them in its drop zone; drops on the companion are the shell's and never reach its page."""
import os
import subprocess
import sys
import unittest

from harness import TITLE, Session, terminate

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")

# Each page takes any drag over it as a link, so that the action a drop ends with tells who
# took it: the shell's own handler takes files as a copy. What reaches a page is reported.
DROP_ZONE = """<script>
  var over = false;
  document.addEventListener('dragover', function (e) {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'link';
    if (!over) fetch('/report?kind=dragover-' + document.title);
    over = true;
  });
  document.addEventListener('drop', function (e) {
    e.preventDefault();
    fetch('/report?kind=drop-' + document.title + '&types=' + encodeURIComponent(e.dataTransfer.types.join(' ')));
  });
</script>"""

MAIN = """<!doctype html><html><head><meta charset="utf-8"><title>main</title></head>
<body style="margin:0"><div style="position:fixed;inset:0;background:#2459f8"></div>
<script>window.addEventListener('load', function () { fetch('/report?kind=load'); });</script>""" + \
    DROP_ZONE + "</body></html>"

# The companion's page takes the pointer back (it is click-through), as the service's own
# page does to be dragged about; only then can anything be dropped on it.
BUDDY = """<!doctype html><html><head><meta charset="utf-8"><title>buddy</title></head>
<body style="margin:0;background:rgb(220,0,0)">
<script>window.addEventListener('load', function () {
  window.__webshell_invoke('plugin:window|set_ignore_cursor_events', {value: false})
    .then(function () { fetch('/report?kind=clickable'); });
});</script>""" + DROP_ZONE + "</body></html>"


class DragSource:
    """The drag-source helper on the session's display."""

    def __init__(self, session, path):
        self.session = session
        self.log = os.path.join(session.home, "drag-source.log")
        with open(self.log, "w") as out:
            session.helpers.append(subprocess.Popen([sys.executable, SOURCE, path], env=session.env,
                                                    stdout=out, stderr=subprocess.STDOUT))
        session.until(lambda: "ready" in self.lines(), "the drag source did not come up")
        self.window = session.wait_visible("drag-source")[0]

    def lines(self):
        with open(self.log, encoding="utf-8") as f:
            return f.read().splitlines()

    def wait_line(self, prefix, after, failure, move=None):
        """The first line past index `after` that starts with `prefix`. While it waits, the
        pointer makes the relative `move` again and again: a drag tells windows only of motions."""
        def found():
            if move:
                self.session.x("xdotool", "mousemove_relative", "--", *move)
            return next((line for line in self.lines()[after:] if line.startswith(prefix)), None)
        return self.session.until(found, failure)

    def drag_to(self, x, y):
        """Drags the file from the source window and drops it at (x, y) on the screen; the
        drop's outcome as (succeeded, action)."""
        start = len(self.lines())
        g = self.session.geometry(self.window)
        self.session.x("xdotool", "mousemove", str(g["X"] + g["WIDTH"] // 2), str(g["Y"] + g["HEIGHT"] // 2),
                       "mousedown", "1")
        # A drag begins once the pointer has moved a few pixels with the button down.
        self.wait_line("begin", start, "no drag began", move=("4", "4"))
        self.session.x("xdotool", "mousemove", str(x), str(y))
        self.wait_line("action ", start, "the window below never answered the drag",
                       move=("1", "0", "mousemove_relative", "--", "-1", "0"))
        self.session.x("xdotool", "mouseup", "1")
        end = self.wait_line("end ", start, "the drag never ended")
        return tuple(end.split()[1:])


class DragAndDrop(unittest.TestCase):
    def setUp(self):
        self.session = Session(service_pages={"/login": MAIN, "/buddy-float": BUDDY})
        self.addCleanup(self.session.close_all)
        self.service = self.session.service
        self.file = os.path.join(self.session.home, "contract.txt")
        with open(self.file, "w", encoding="utf-8") as f:
            f.write("عقد العمل\n")

    def centre(self, name):
        g = self.session.geometry(self.session.wait_visible(name)[0])
        return g["X"] + g["WIDTH"] // 2, g["Y"] + g["HEIGHT"] // 2

    def test_the_main_windows_page_takes_a_file_and_the_companion_never_sees_one(self):
        source = DragSource(self.session, self.file)
        client = self.session.start()
        self.session.until(lambda: self.service.reports_of("load"), "the main window's page never loaded")
        self.session.until(lambda: self.service.reports_of("clickable"), "the companion never took the pointer")

        self.assertEqual(source.drag_to(*self.centre("Pemo")), ("yes", "copy"),
                         "the drop on the companion was not the shell's")
        self.assertEqual(source.drag_to(*self.centre(TITLE)), ("yes", "link"),
                         "the drop on the main window was not its page's")
        # WebKitGTK gives the page the drop of a file from another program, but neither the file
        # nor its address (a bare web view does the same).
        drops = self.session.until(lambda: self.service.reports_of("drop-main"), "the page's drop zone got nothing")
        self.assertIn("text/uri-list", drops[0]["types"].split())
        self.assertEqual(self.service.reports_of("dragover-buddy") + self.service.reports_of("drop-buddy"), [])
        self.assertEqual(terminate(client), 0)


if __name__ == "__main__":
    unittest.main()
