"""The desktop shell's side of the StatusNotifierItem protocol, on the test session's bus:
the watcher that items register with, and a host that reads an item, clicks it and works
its exported menu (com.canonical.dbusmenu)."""
import array
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness import DEADLINE  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"

WATCHER_XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""


def connect(address):
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


class Watcher:
    """Owns the watcher's name on its own connection, served from a thread of its own; records
    the items that register, when they do by its clock (time.monotonic), and the menu property
    updates signalled on the bus. Right after a registration it reads the item's Id, as a host
    does, and calls on_item_read(name) with the item's answer."""

    def __init__(self, address):
        self.items = []
        self.times = []
        self.read = []
        self.on_item_read = None
        self.menu_updates = []
        self.lock = threading.Lock()
        self.context = GLib.MainContext()
        self.loop = GLib.MainLoop(self.context)
        self.bus = None
        self.failure = None
        started = threading.Event()
        self.thread = threading.Thread(target=self._serve, args=(address, started), daemon=True)
        self.thread.start()
        if not started.wait(DEADLINE):
            self.stop()
            raise RuntimeError(f"the watcher did not start (waited {DEADLINE:.0f} s)")
        if self.failure:
            self.stop()
            raise RuntimeError(self.failure)

    def _serve(self, address, started):
        self.context.push_thread_default()
        try:
            self.bus = connect(address)
            node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
            self.bus.register_object("/StatusNotifierWatcher", node.interfaces[0], self._on_call, self._on_property)
            self.bus.signal_subscribe(None, MENU, "ItemsPropertiesUpdated", None, None, Gio.DBusSignalFlags.NONE,
                                      self._on_menu_update)
            # DO_NOT_QUEUE: the name is ours now or the test fails.
            (reply,) = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "RequestName", GLib.Variant("(su)", (WATCHER, 4)), GLib.VariantType("(u)"),
                                          Gio.DBusCallFlags.NONE, -1, None).unpack()
            if reply != 1:
                self.failure = f"the watcher's name is taken (RequestName answered {reply})"
        except GLib.Error as error:
            self.failure = f"the watcher could not serve: {error.message}"
        if self.failure:
            started.set()
        else:
            # Told from inside the loop: a stop() that comes at once must find it running, as
            # a quit before the run would be lost.
            idle = GLib.idle_source_new()
            idle.set_callback(lambda *_: started.set())
            idle.attach(self.context)
            self.loop.run()
        self.context.pop_thread_default()

    def _on_call(self, bus, sender, path, interface, method, parameters, invocation):
        if method != "RegisterStatusNotifierItem":
            return invocation.return_value(None)
        name = parameters.unpack()[0]
        with self.lock:
            self.items.append(name)
            self.times.append(time.monotonic())
        invocation.return_value(None)
        # Sent after the reply on the same connection: once the item answers, it has had the reply.
        bus.call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", (ITEM, "Id")), GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE,
                 int(DEADLINE * 1000), None, self._on_item_read, name)

    def _on_item_read(self, bus, result, name):
        try:
            bus.call_finish(result)
        except GLib.Error:
            return  # gone already
        with self.lock:
            self.read.append(name)
        if self.on_item_read:
            self.on_item_read(name)

    def _on_property(self, bus, sender, path, interface, name):
        with self.lock:
            values = {"RegisteredStatusNotifierItems": GLib.Variant("as", self.items),
                      "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                      "ProtocolVersion": GLib.Variant("i", 0)}
        return values[name]

    def _on_menu_update(self, bus, sender, path, interface, signal, parameters):
        with self.lock:
            self.menu_updates.append(parameters.unpack()[0])

    def registered(self):
        with self.lock:
            return list(self.items)

    def registration_times(self):
        with self.lock:
            return list(self.times)

    def items_read(self):
        with self.lock:
            return list(self.read)

    def updates(self):
        with self.lock:
            return list(self.menu_updates)

    def stop(self):
        """The desktop shell goes away: its name leaves the bus with its connection."""
        if self.bus and not self.bus.is_closed():
            self.bus.close_sync(None)
        self.loop.quit()
        self.thread.join(DEADLINE)


class Host:
    """Calls an item and its menu as a tray host does."""

    def __init__(self, address):
        self.bus = connect(address)

    def call(self, name, path, interface, method, args=None, reply_type=None):
        reply = self.bus.call_sync(name, path, interface, method, args,
                                   GLib.VariantType(reply_type) if reply_type else None,
                                   Gio.DBusCallFlags.NONE, int(DEADLINE * 1000), None)
        return reply.unpack() if reply else None

    def item_properties(self, name):
        return self.call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                         GLib.Variant("(s)", (ITEM,)), "(a{sv})")[0]

    def click(self, name, method, x=10, y=10):
        self.call(name, "/StatusNotifierItem", ITEM, method, GLib.Variant("(ii)", (x, y)))

    def layout(self, name, menu_path, parent=0, depth=-1, properties=()):
        return self.call(name, menu_path, MENU, "GetLayout",
                         GLib.Variant("(iias)", (parent, depth, list(properties))), "(u(ia{sv}av))")

    def group_properties(self, name, menu_path, ids, properties=()):
        """GetGroupProperties; `ids` a list, or a number of them all 1, passed as one block of
        memory (a list of millions is slow to build item by item)."""
        if isinstance(ids, int):
            ids = GLib.Variant.new_from_bytes(GLib.VariantType("ai"), GLib.Bytes.new((array.array("i", [1]) * ids).tobytes()),
                                              True)
        else:
            ids = GLib.Variant("ai", ids)
        return self.call(name, menu_path, MENU, "GetGroupProperties",
                         GLib.Variant.new_tuple(ids, GLib.Variant("as", list(properties))), "(a(ia{sv}))")[0]

    def menu_event(self, name, menu_path, item, kind="clicked"):
        self.call(name, menu_path, MENU, "Event",
                  GLib.Variant("(isvu)", (item, kind, GLib.Variant("i", 0), int(time.time()))))

    def has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         GLib.Variant("(s)", (name,)), "(b)")[0]

    def owner_pid(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]

    def own(self, name):
        """Takes a name for this connection, without queueing; true when it got it."""
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                         GLib.Variant("(su)", (name, 4)), "(u)")[0] == 1

    def close(self):
        self.bus.close_sync(None)
