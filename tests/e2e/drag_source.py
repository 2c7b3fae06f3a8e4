"""A window to drag a file from, as a file manager does: its one drag offers the file's URI
for a copy or a link. It says on standard output, a line each, when it is up ("ready"),
when a drag begins ("begin"), every action the window under the pointer answers
("action <name>") and how the drag ended ("end <succeeded> <action>").

Usage: drag_source.py FILE
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

TITLE = "drag-source"
ACTIONS = {Gdk.DragAction.COPY: "copy", Gdk.DragAction.LINK: "link", Gdk.DragAction.MOVE: "move"}


def say(*words):
    print(*words, flush=True)


def action_name(action):
    return ACTIONS.get(action, "none") if action else "none"


def main(path):
    uri = GLib.filename_to_uri(path, None)
    window = Gtk.Window(title=TITLE)
    window.set_default_size(160, 160)
    window.move(0, 0)
    window.set_keep_above(True)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag"))
    window.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
    area.drag_source_add_uri_targets()

    def on_begin(_widget, context):
        say("begin")
        context.connect("action-changed", lambda _context, action: say("action", action_name(action)))

    area.connect("drag-begin", on_begin)
    area.connect("drag-data-get", lambda _w, _c, data, _info, _time: data.set_uris([uri]))
    area.connect("drag-end", lambda _w, context: say(
        "end", "yes" if Gdk.drag_drop_succeeded(context) else "no", action_name(context.get_selected_action())))
    window.connect("map-event", lambda *_: say("ready"))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main(sys.argv[1])
