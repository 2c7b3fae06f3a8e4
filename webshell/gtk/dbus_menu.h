#pragma once
// The tray menu exported on the session bus as com.canonical.dbusmenu, the menu protocol
// of StatusNotifierItem hosts: the host draws the menu and reports the item clicked.
#include <gio/gio.h>

#include <optional>
#include <vector>

#include "webshell/gtk/dbus_menu_requests.h"
#include "webshell/gtk/status_icon.h"
#include "webshell/tray.h"

namespace webshell::gtk {

class DbusMenu {
 public:
  static constexpr const char* PATH = "/MenuBar";

  // Items get ids 1, 2, ... in menu order; 0 is the root.
  DbusMenu(GDBusConnection* bus, const Menu& menu, MenuChoice chosen);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // Signals the check marks that changed since the host last heard of them.
  void publish_checks();

 private:
  static void on_method(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                               const gchar* name, GError** error, gpointer self);
  // Runs an item's click, as the host reported it.
  void activate(gint32 id);

  GDBusConnection* bus_;
  DbusMenuRequests requests_;
  MenuChoice chosen_;
  std::vector<std::optional<bool>> sent_checks_;
  guint object_id_ = 0;
};

}  // namespace webshell::gtk
