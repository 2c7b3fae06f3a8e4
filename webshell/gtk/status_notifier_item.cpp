/*
 * Exports the tray item as an org.kde.StatusNotifierItem object on a given bus connection and
 * registers it with the watcher whenever one owns its name. Each appearance of the watcher starts
 * a RegisterStatusNotifierItem call, whose outcome goes to the hosted callback; a vanishing
 * watcher reports not hosted. Property reads are answered from the tray core's attributes at the
 * moment of the read, and the host's method calls become Click events for the core. At most one
 * registration call is in flight, held by a cancellable that the destructor cancels.
 */
#include "webshell/gtk/status_notifier_item.h"

#include <string_view>

namespace webshell::gtk {
namespace {

// Object path of the exported item; watchers look for it on the bus name sent at registration.
constexpr const char* PATH = "/StatusNotifierItem";
constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
// What a host reads as "this item has no menu".
constexpr const char* NO_MENU = "/NO_DBUSMENU";

// Parsed by interface_info; on_property and on_method answer the properties and methods declared
// here.
constexpr const char* INTROSPECTION = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

// Parsed on first call and kept for the program's life; the node declares a single interface, so
// index 0 is that interface.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  return node->interfaces[0];
}

// An empty a(iiay) array, for pixmap properties with nothing to show.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The protocol's pixmaps are ARGB32 in network byte order: A, R, G, B for every pixel.
GVariant* pixmaps(const std::optional<RgbaIcon>& icon) {
  // Same size rule as the XEmbed icon: width must be positive and the buffer exactly width ×
  // height × 4 bytes, otherwise no pixmaps are sent.
  if (!icon || icon->width == 0 || icon->rgba.size() != std::size_t(icon->width) * icon->height * 4)
    return no_pixmaps();
  std::vector<guint8> argb(icon->rgba.size());
  // Moves each pixel's alpha to the front; for example, RGBA bytes 10,20,30,255 become
  // 255,10,20,30.
  for (std::size_t i = 0; i < argb.size(); i += 4) {
    argb[i] = icon->rgba[i + 3];
    argb[i + 1] = icon->rgba[i];
    argb[i + 2] = icon->rgba[i + 1];
    argb[i + 3] = icon->rgba[i + 2];
  }
  // The bytes are copied into the variant, so the local vector may go when the function returns.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariant* pixmap = g_variant_new("(ii@ay)", gint32(icon->width), gint32(icon->height), bytes);
  // A one-element array holding the icon at its own size.
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

}  // namespace

// Holds its own reference to the bus, dropped in the destructor; an empty menu_path is published
// as NO_MENU so hosts see no menu.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, TrayCore& core, std::string menu_path,
                                       std::function<void(bool)> hosted)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      core_(core),
      menu_path_(menu_path.empty() ? NO_MENU : std::move(menu_path)),
      hosted_(std::move(hosted)) {
  // Static, because GDBus keeps the vtable pointer while the object is registered; set-property is
  // null since every property is read-only.
  static const GDBusInterfaceVTable vtable{&on_method, &on_property, nullptr, {}};
  // A zero id means registration failed, and the destructor then skips unregistering.
  object_id_ = g_dbus_connection_register_object(bus_, PATH, interface_info(), &vtable, this, nullptr, nullptr);
  // The appeared callback runs once the watcher name has an owner, right away if it already has
  // one; vanished also runs when there is no owner at the start, so hosted_(false) can come before
  // any registration.
  watch_id_ = g_bus_watch_name_on_connection(bus_, WATCHER, G_BUS_NAME_WATCHER_FLAGS_NONE, &on_watcher_appeared,
                                             &on_watcher_vanished, this, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
  // Cancelled first, so on_registered, which GIO still calls, returns before touching this object.
  cancel_registration();
  g_bus_unwatch_name(watch_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  g_object_unref(bus_);
}

// Watchers take a bus name and find the item at /StatusNotifierItem on it; the unique name
// is there as long as the connection is.
void StatusNotifierItem::register_item() {
  // Nothing is sent while no watcher owns the name; on_watcher_appeared calls again when one does.
  if (!watcher_present_) return;
  // A call still under way from an earlier appearance is dropped, so only the latest reply reaches
  // hosted_.
  cancel_registration();
  registering_ = g_cancellable_new();
  // Sends the connection's unique name as the item's service, with the default timeout (-1).
  g_dbus_connection_call(bus_, WATCHER, WATCHER_PATH, WATCHER, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", g_dbus_connection_get_unique_name(bus_)), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, registering_, &on_registered, this);
}

void StatusNotifierItem::cancel_registration() {
  if (!registering_) return;
  g_cancellable_cancel(registering_);
  g_clear_object(&registering_);
}

void StatusNotifierItem::on_registered(GObject* bus, GAsyncResult* result, gpointer p) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // Cancelled: the item may be gone already.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return g_error_free(error);
  auto* self = static_cast<StatusNotifierItem*>(p);
  // The call has finished, so cancel_registration has nothing left to cancel.
  g_clear_object(&self->registering_);
  if (reply) g_variant_unref(reply);
  g_clear_error(&error);
  // Any reply counts as hosted; any error other than cancellation reports not hosted.
  self->hosted_(reply != nullptr);
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer p) {
  auto* self = static_cast<StatusNotifierItem*>(p);
  self->watcher_present_ = true;
  self->register_item();
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer p) {
  auto* self = static_cast<StatusNotifierItem*>(p);
  // Marked absent before cancelling, so no registration starts again until the watcher reappears.
  self->watcher_present_ = false;
  self->cancel_registration();
  self->hosted_(false);
}

// A host sends one call per activation, so both halves of a click are reported, Down first and
// then Up.
void StatusNotifierItem::click(MouseButton button, gint32 x, gint32 y) {
  TrayIconEvent event;
  event.kind = TrayIconEventKind::Click;
  event.button = button;
  event.position = {x, y};
  event.button_state = MouseButtonState::Down;
  core_.icon_event(event);
  event.button_state = MouseButtonState::Up;
  core_.icon_event(event);
}

// Activate is the host's left click, SecondaryActivate its middle click and ContextMenu its
// right click when it does not show the exported menu itself.
void StatusNotifierItem::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer p) {
  auto* self = static_cast<StatusNotifierItem*>(p);
  const std::string_view name = method;
  // Scroll gets an empty reply and is otherwise ignored.
  if (name == "Scroll") return g_dbus_method_invocation_return_value(invocation, nullptr);
  MouseButton button;
  if (name == "Activate") button = MouseButton::Left;
  else if (name == "SecondaryActivate") button = MouseButton::Middle;
  else if (name == "ContextMenu") button = MouseButton::Right;
  else
    return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                 "no method %s", method);
  gint32 x = 0, y = 0;
  // Every remaining method takes (ii), the position the host gives.
  g_variant_get(parameters, "(ii)", &x, &y);
  // Answer first: the handler may take a while, or end the program.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  self->click(button, x, y);
}

GVariant* StatusNotifierItem::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                          const gchar* name, GError** error, gpointer p) {
  auto* self = static_cast<StatusNotifierItem*>(p);
  const TrayAttributes& a = self->core_.attributes();
  const std::string_view n = name;
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(a.id.c_str());
  if (n == "Title") return g_variant_new_string(a.tooltip.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  // With a pixel icon the name is empty so hosts take IconPixmap; without one, a theme icon is
  // named.
  if (n == "IconName") return g_variant_new_string(a.icon ? "" : "application-x-executable");
  if (n == "IconPixmap") return pixmaps(a.icon);
  if (n == "IconThemePath" || n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName")
    return g_variant_new_string("");
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return no_pixmaps();
  // The tooltip has no icon name, no pixmaps, the tooltip text as its title, and an empty body.
  if (n == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), a.tooltip.c_str(), "");
  // FALSE tells hosts that a primary click is Activate rather than a request for the menu.
  if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (n == "Menu") return g_variant_new_object_path(self->menu_path_.c_str());
  // Not reached for the properties in the introspection data, all of which are answered above.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

}  // namespace webshell::gtk
