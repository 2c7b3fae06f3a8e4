"""The companion window on a compositing desktop: where its page paints nothing, the main
window below shows through, and a click there reaches the main window's page."""
import unittest

from harness import TITLE, Session, count_pixels, terminate

# Every click on a page is reported to the stand-in service, with the page's name.
CLICK_REPORTER = """<script>
  window.addEventListener('click', function () { fetch('/report?kind=click-' + document.title); });
</script>"""

# The main window's page: one flat green, everywhere.
LOGIN = """<!doctype html><html><head><meta charset="utf-8"><title>main</title></head>
<body style="margin:0"><div style="position:fixed;inset:0;background:rgb(0,160,80)"></div>""" + \
    CLICK_REPORTER + "</body></html>"

# The companion's page paints its upper part red and leaves the rest transparent.
PAINTED_HEIGHT = 200
BUDDY = """<!doctype html><html><head><meta charset="utf-8"><title>buddy</title></head>
<body style="margin:0;background:transparent"><div style="height:%dpx;background:rgb(220,0,0)"></div>""" % \
    PAINTED_HEIGHT + CLICK_REPORTER + "</body></html>"


def green(r, g, b):
    return r < 40 and 130 < g < 190 and 50 < b < 110


def red(r, g, b):
    return r > 190 and g < 40 and b < 40


class CompanionOverMainWindow(unittest.TestCase):
    def setUp(self):
        # A screen small enough for the companion in its corner to lie over the main window.
        self.session = Session(width=1600, height=1000, service_pages={"/login": LOGIN, "/buddy-float": BUDDY})
        self.addCleanup(self.session.close_all)
        self.session.start_compositor()

    def box(self, name):
        windows = self.session.wait_visible(name)
        g = self.session.geometry(windows[0])
        return g["X"], g["Y"], g["X"] + g["WIDTH"], g["Y"] + g["HEIGHT"]

    def test_transparent_part_shows_the_main_window_and_lets_clicks_through(self):
        client = self.session.start()
        main, buddy = self.box(TITLE), self.box("Pemo")
        # Where both windows are: above it the companion's painted part, below its clear part.
        left, right = max(main[0], buddy[0]), min(main[2], buddy[2])
        painted_bottom = buddy[1] + PAINTED_HEIGHT
        self.assertGreater(right - left, 40, "the windows do not overlap: %s %s" % (main, buddy))
        self.assertGreater(main[3] - painted_bottom, 60, "the windows do not overlap: %s %s" % (main, buddy))
        painted = (left + 10, buddy[1] + 10, right - 10, painted_bottom - 10)
        clear = (left + 10, painted_bottom + 10, right - 10, min(main[3], buddy[3]) - 10)
        area = (clear[2] - clear[0]) * (clear[3] - clear[1])

        def shows_through():
            image = self.session.screenshot("companion_over_main")
            return (count_pixels(image, painted, red) == (painted[2] - painted[0]) * (painted[3] - painted[1]) and
                    count_pixels(image, clear, green) == area)

        self.session.until(shows_through, "the companion's clear part does not show the main window; "
                           "see companion_over_main.png", step=1.0)

        x, y = (clear[0] + clear[2]) // 2, (clear[1] + clear[3]) // 2
        self.session.x("xdotool", "mousemove", str(x), str(y), "click", "1")
        self.session.until(lambda: self.session.service.reports_of("click-main"), "the click did not reach the main window")
        self.assertEqual(self.session.service.reports_of("click-buddy"), [])
        self.assertEqual(terminate(client), 0)


if __name__ == "__main__":
    unittest.main()
