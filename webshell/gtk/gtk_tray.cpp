// The tray on Linux desktops. Most of today's desktops show only StatusNotifierItems (KDE
// Plasma, GNOME with the AppIndicator extension, the Wayland bars); the older ones and the
// X11 window-manager trays take XEmbed icons. The item is offered on the session bus, and
// the XEmbed icon stands in while no watcher has taken it: at start without a watcher, and
// while the desktop shell restarts. Both report to the same tray core and share the menu
// items, so a check mark turned over in one shows in the other.
//
// Not supported: scrolling on the icon, attention and overlay icons, changing the icon or
// tooltip after creation.
#include "webshell/gtk/gtk_tray.h"

#include <gio/gio.h>

#include <optional>

#include "webshell/gtk/dbus_menu.h"
#include "webshell/gtk/status_icon.h"
#include "webshell/gtk/status_notifier_item.h"

namespace webshell::gtk {
namespace {

// A connection of the tray's own, so a bus that goes away only takes the item with it.
GDBusConnection* connect_session_bus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return bus;
}

class GtkTray final : public TrayBackend {
 public:
  explicit GtkTray(TrayCore& core) : core_(core), icon_(core, [this](const MenuItem& item) { chosen(item); }) {
    GDBusConnection* bus = connect_session_bus();
    if (!bus) {
      icon_.set_visible(true);
      return;
    }
    const auto& menu = core.attributes().menu;
    if (menu) menu_.emplace(bus, *menu, [this](const MenuItem& item) { chosen(item); });
    // Until the watcher question is settled nothing shows, so no desktop gets both.
    item_.emplace(bus, core, menu ? DbusMenu::PATH : "", [this](bool hosted) { icon_.set_visible(!hosted); });
    g_object_unref(bus);
  }

  void show_menu() override { icon_.show_menu(); }

 private:
  void chosen(const MenuItem& item) {
    core_.menu_item_chosen(item.id());
    icon_.refresh_checks();
    if (menu_) menu_->publish_checks();
  }

  TrayCore& core_;
  StatusIcon icon_;
  std::optional<DbusMenu> menu_;
  std::optional<StatusNotifierItem> item_;
};

}  // namespace

Result<std::unique_ptr<TrayBackend>> create_tray(TrayCore& core) {
  return std::unique_ptr<TrayBackend>(std::make_unique<GtkTray>(core));
}

}  // namespace webshell::gtk
