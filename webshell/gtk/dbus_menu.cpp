/*
 * Serves a menu on a D-Bus connection under the com.canonical.dbusmenu interface, registering the
 * object at construction and unregistering it on destruction. Method calls go to the request
 * handler, and its reply or error is returned before any clicked items are activated. Activation
 * passes the chooser a copy of the item with its check turned over. publish_checks sends only the
 * check states that differ from those last sent.
 */
#include "webshell/gtk/dbus_menu.h"

#include <string_view>

namespace webshell::gtk {
namespace {

constexpr const char* INTERFACE = "com.canonical.dbusmenu";

}  // namespace

DbusMenu::DbusMenu(GDBusConnection* bus, const Menu& menu, MenuChoice chosen)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), requests_(menu.items), chosen_(std::move(chosen)) {
  // sent_checks_ runs parallel to the items, so index i is item id i+1; non-check items hold
  // nullopt, and publish_checks skips them.
  for (const MenuItem& item : requests_.items())
    sent_checks_.push_back(item.kind() == MenuItem::Kind::Check ? std::optional(item.is_checked().value_or(false))
                                                                : std::nullopt);
  static const GDBusInterfaceVTable vtable{&on_method, &on_property, nullptr, {}};
  // object_id_ stays 0 when registration fails, and the destructor then skips unregistering.
  object_id_ = g_dbus_connection_register_object(bus_, PATH, DbusMenuRequests::interface_info(), &vtable, this,
                                                 nullptr, nullptr);
}

DbusMenu::~DbusMenu() {
  if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  g_object_unref(bus_);
}

void DbusMenu::publish_checks() {
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  bool any = false;
  const auto& items = requests_.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!sent_checks_[i]) continue;
    const bool checked = items[i].is_checked().value_or(false);
    if (*sent_checks_[i] == checked) continue;
    sent_checks_[i] = checked;
    any = true;
    // Ids are the index plus one, so the item at i = 2 goes out as id 3.
    g_variant_builder_add(&updated, "(i@a{sv})", gint32(i + 1),
                          requests_.properties(gint32(i + 1), PROPERTY_TOGGLE_STATE));
  }
  if (!any) {
    g_variant_builder_clear(&updated);
    return;
  }
  // The signal carries the changed toggle states and an empty second array of (id, names) pairs.
  g_dbus_connection_emit_signal(bus_, nullptr, PATH, INTERFACE, "ItemsPropertiesUpdated",
                                g_variant_new("(a(ia{sv})@a(ias))", &updated,
                                              g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)), nullptr);
}

void DbusMenu::activate(gint32 id) {
  const MenuItem* it = requests_.item(id);
  if (!it) return;
  // The copy leaves the stored item untouched; only the chooser sees the turned-over check.
  MenuItem chosen = *it;
  // A check item turns over before its click is reported, as a native menu's does.
  if (chosen.kind() == MenuItem::Kind::Check) chosen.set_checked(!chosen.is_checked().value_or(false));
  chosen_(chosen);
}

void DbusMenu::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer p) {
  auto* self = static_cast<DbusMenu*>(p);
  const DbusMenuAnswer answer = self->requests_.answer(method, parameters);
  if (answer.reply)
    g_dbus_method_invocation_return_value(invocation, answer.reply.get());
  else
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, answer.error, answer.message.c_str());
  // Clicks run once answered: a handler may take a while, or end the program.
  for (gint32 id : answer.clicked) self->activate(id);
}

GVariant* DbusMenu::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                GError** error, gpointer) {
  const std::string_view n = name;
  // Fixed answers: version 3, GTK's default text direction, a normal status and no icon theme
  // paths; any other name is an unknown-property error.
  if (n == "Version") return g_variant_new_uint32(3);
  if (n == "TextDirection")
    return g_variant_new_string(gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL ? "rtl" : "ltr");
  if (n == "Status") return g_variant_new_string("normal");
  if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

}  // namespace webshell::gtk
