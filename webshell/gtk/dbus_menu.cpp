#include "webshell/gtk/dbus_menu.h"

#include <string>
#include <string_view>

namespace webshell::gtk {
namespace {

constexpr const char* INTERFACE = "com.canonical.dbusmenu";
// The layout never changes once exported.
constexpr guint32 REVISION = 1;

constexpr const char* INTROSPECTION = R"xml(
<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  return node->interfaces[0];
}

// An empty or missing list asks for every property.
bool wanted(const gchar* const* names, std::string_view name) {
  if (!names || !names[0]) return true;
  for (auto n = names; *n; ++n)
    if (name == *n) return true;
  return false;
}

// In a label "_" marks the access key; our texts mean their underscores literally.
std::string label_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

void return_unknown_id(GDBusMethodInvocation* invocation, gint32 id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
}

}  // namespace

DbusMenu::DbusMenu(GDBusConnection* bus, const Menu& menu, MenuChoice chosen)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), items_(menu.items), chosen_(std::move(chosen)) {
  for (const MenuItem& item : items_)
    sent_checks_.push_back(item.kind() == MenuItem::Kind::Check ? std::optional(item.is_checked().value_or(false))
                                                                : std::nullopt);
  static const GDBusInterfaceVTable vtable{&on_method, &on_property, nullptr, {}};
  object_id_ = g_dbus_connection_register_object(bus_, PATH, interface_info(), &vtable, this, nullptr, nullptr);
}

DbusMenu::~DbusMenu() {
  if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  g_object_unref(bus_);
}

void DbusMenu::publish_checks() {
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  bool any = false;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!sent_checks_[i]) continue;
    const bool checked = items_[i].is_checked().value_or(false);
    if (*sent_checks_[i] == checked) continue;
    sent_checks_[i] = checked;
    any = true;
    static const gchar* const toggle_state[] = {"toggle-state", nullptr};
    g_variant_builder_add(&updated, "(i@a{sv})", gint32(i + 1), properties(gint32(i + 1), toggle_state));
  }
  if (!any) {
    g_variant_builder_clear(&updated);
    return;
  }
  g_dbus_connection_emit_signal(bus_, nullptr, PATH, INTERFACE, "ItemsPropertiesUpdated",
                                g_variant_new("(a(ia{sv})@a(ias))", &updated,
                                              g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)), nullptr);
}

const MenuItem* DbusMenu::item(gint32 id) const {
  if (id < 1 || std::size_t(id) > items_.size()) return nullptr;
  return &items_[std::size_t(id) - 1];
}

GVariant* DbusMenu::properties(gint32 id, const gchar* const* names) const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) g_variant_builder_add(&b, "{sv}", name, value);
    else g_variant_unref(g_variant_ref_sink(value));
  };
  if (const MenuItem* it = item(id)) {
    if (it->kind() == MenuItem::Kind::Separator) {
      add("type", g_variant_new_string("separator"));
    } else {
      add("label", g_variant_new_string(label_text(it->text()).c_str()));
      add("enabled", g_variant_new_boolean(it->enabled()));
    }
    if (it->kind() == MenuItem::Kind::Check) {
      add("toggle-type", g_variant_new_string("checkmark"));
      add("toggle-state", g_variant_new_int32(it->is_checked().value_or(false) ? 1 : 0));
    }
  } else {
    add("children-display", g_variant_new_string("submenu"));
  }
  return g_variant_builder_end(&b);
}

GVariant* DbusMenu::layout(gint32 id, gint32 depth, const gchar* const* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Only the root has children; a negative depth means all levels.
  if (id == 0 && depth != 0)
    for (std::size_t i = 0; i < items_.size(); ++i)
      g_variant_builder_add(&children, "v", layout(gint32(i + 1), depth - 1, names));
  return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

void DbusMenu::event(gint32 id, const gchar* kind) {
  const MenuItem* it = item(id);
  if (!it || std::string_view(kind) != "clicked" || !it->enabled() || it->kind() == MenuItem::Kind::Separator)
    return;
  MenuItem chosen = *it;
  // A check item turns over before its click is reported, as a native menu's does.
  if (chosen.kind() == MenuItem::Kind::Check) chosen.set_checked(!chosen.is_checked().value_or(false));
  chosen_(chosen);
}

void DbusMenu::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer p) {
  auto* self = static_cast<DbusMenu*>(p);
  const std::string_view name = method;
  if (name == "GetLayout") {
    gint32 parent = 0, depth = 0;
    const gchar** names = nullptr;
    g_variant_get(parameters, "(ii^a&s)", &parent, &depth, &names);
    if (parent != 0 && !self->item(parent)) return_unknown_id(invocation, parent);
    else g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", REVISION,
                                                                          self->layout(parent, depth, names)));
    g_free(names);
  } else if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    const gchar** names = nullptr;
    g_variant_get(parameters, "(ai^a&s)", &ids, &names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    if (g_variant_iter_n_children(ids) == 0) {
      for (std::size_t i = 0; i <= self->items_.size(); ++i)
        g_variant_builder_add(&out, "(i@a{sv})", gint32(i), self->properties(gint32(i), names));
    }
    while (g_variant_iter_next(ids, "i", &id))
      if (id == 0 || self->item(id)) g_variant_builder_add(&out, "(i@a{sv})", id, self->properties(id, names));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    g_variant_iter_free(ids);
    g_free(names);
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &key);
    if (id != 0 && !self->item(id)) return return_unknown_id(invocation, id);
    const gchar* names[] = {key, nullptr};
    GVariant* props = g_variant_ref_sink(self->properties(id, names));
    if (GVariant* value = g_variant_lookup_value(props, key, nullptr)) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      g_variant_unref(value);
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "menu item %d has no property %s", id, key);
    }
    g_variant_unref(props);
  } else if (name == "Event") {
    gint32 id = 0;
    const gchar* kind = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &kind, nullptr, nullptr);
    if (id != 0 && !self->item(id)) return return_unknown_id(invocation, id);
    // Answer first: the handler may take a while, or end the program.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    self->event(id, kind);
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<std::pair<gint32, std::string>> known;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const gchar* kind = nullptr;
    const std::size_t count = g_variant_iter_n_children(events);
    while (g_variant_iter_next(events, "(i&svu)", &id, &kind, nullptr, nullptr)) {
      if (id == 0 || self->item(id)) known.emplace_back(id, kind);
      else g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(events);
    if (count > 0 && known.empty()) {
      g_variant_builder_clear(&errors);
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                   "no event names a menu item");
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (auto& [event_id, event_kind] : known) self->event(event_id, event_kind.c_str());
  } else if (name == "AboutToShow") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                                                    g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
  }
}

GVariant* DbusMenu::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                GError** error, gpointer) {
  const std::string_view n = name;
  if (n == "Version") return g_variant_new_uint32(3);
  if (n == "TextDirection")
    return g_variant_new_string(gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL ? "rtl" : "ltr");
  if (n == "Status") return g_variant_new_string("normal");
  if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

}  // namespace webshell::gtk
