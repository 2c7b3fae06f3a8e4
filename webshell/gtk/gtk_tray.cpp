// The tray on Linux desktops. Most of today's desktops show only StatusNotifierItems (KDE
// Plasma, GNOME with the AppIndicator extension, the Wayland bars); the older ones and the
// X11 window-manager trays take XEmbed icons. The item is offered on the session bus, and
// the XEmbed icon stands in while no watcher has taken it: at start without a watcher, and
// while the desktop shell restarts. Both report to the same tray core and share the menu
// items, so a check mark turned over in one shows in the other. Whenever the item's bus
// connection is lost (the bus dropped it, the bus restarted), the XEmbed icon stands in and
// the item comes back on a new connection.
//
// Not supported: scrolling on the icon, attention and overlay icons, changing the icon or
// tooltip after creation.
#include "webshell/gtk/gtk_tray.h"

#include <gio/gio.h>

#include <optional>
#include <string>

#include "webshell/gtk/dbus_menu.h"
#include "webshell/gtk/reconnect_backoff.h"
#include "webshell/gtk/status_icon.h"
#include "webshell/gtk/status_notifier_item.h"

namespace webshell::gtk {
namespace {

std::string session_bus_address() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::string text = address ? address : "";
  g_free(address);
  return text;
}

class GtkTray final : public TrayBackend {
 public:
  explicit GtkTray(TrayCore& core)
      : core_(core), icon_(core, [this](const MenuItem& item) { chosen(item); }), address_(session_bus_address()) {
    if (address_.empty()) icon_.set_visible(true);
    else connect();
  }

  ~GtkTray() override {
    if (retry_) g_source_remove(retry_);
    if (connecting_) {
      connecting_->tray = nullptr;
      g_cancellable_cancel(connecting_->cancellable);
    }
    detach();
  }

  void show_menu() override { icon_.show_menu(); }

 private:
  // A connection under way; it may end after the tray, which then clears `tray`.
  struct Connecting {
    GtkTray* tray;
    GCancellable* cancellable;
  };

  // A connection of the tray's own, so a bus that goes away only takes the item with it;
  // made without blocking, as it may be made again at any time.
  void connect() {
    connecting_ = new Connecting{this, g_cancellable_new()};
    g_dbus_connection_new_for_address(address_.c_str(),
                                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, connecting_->cancellable, &on_connected, connecting_);
  }

  static void on_connected(GObject*, GAsyncResult* result, gpointer p) {
    auto* connecting = static_cast<Connecting*>(p);
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, nullptr);
    GtkTray* self = connecting->tray;
    g_object_unref(connecting->cancellable);
    delete connecting;
    if (!self) {
      if (bus) g_object_unref(bus);
      return;
    }
    self->connecting_ = nullptr;
    if (bus) return self->attach(bus);
    self->icon_.set_visible(true);
    self->reconnect();
  }

  void attach(GDBusConnection* bus) {
    bus_ = bus;
    closed_handler_ = g_signal_connect(bus_, "closed", G_CALLBACK(on_closed), this);
    const auto& menu = core_.attributes().menu;
    if (menu) menu_.emplace(bus_, *menu, [this](const MenuItem& item) { chosen(item); });
    // Until the watcher question is settled nothing new shows, so no desktop gets both.
    item_.emplace(bus_, core_, menu ? DbusMenu::PATH : "", [this](bool hosted) {
      icon_.set_visible(!hosted);
      if (hosted) backoff_.registered(ReconnectBackoff::Clock::now());
      else backoff_.unregistered();
    });
  }

  void detach() {
    item_.reset();
    menu_.reset();
    if (!bus_) return;
    g_signal_handler_disconnect(bus_, closed_handler_);
    g_clear_object(&bus_);
  }

  static void on_closed(GDBusConnection*, gboolean, GError*, gpointer p) {
    auto* self = static_cast<GtkTray*>(p);
    self->detach();
    self->icon_.set_visible(true);
    self->reconnect();
  }

  void reconnect() {
    const auto pause = backoff_.pause_after_loss(ReconnectBackoff::Clock::now());
    if (pause.count() == 0) return connect();
    retry_ = g_timeout_add_seconds(guint(pause.count()), &on_retry, this);
  }

  static gboolean on_retry(gpointer p) {
    auto* self = static_cast<GtkTray*>(p);
    self->retry_ = 0;
    self->connect();
    return G_SOURCE_REMOVE;
  }

  void chosen(const MenuItem& item) {
    core_.menu_item_chosen(item.id());
    icon_.refresh_checks();
    if (menu_) menu_->publish_checks();
  }

  TrayCore& core_;
  StatusIcon icon_;
  const std::string address_;
  GDBusConnection* bus_ = nullptr;
  gulong closed_handler_ = 0;
  Connecting* connecting_ = nullptr;
  guint retry_ = 0;
  ReconnectBackoff backoff_;
  std::optional<DbusMenu> menu_;
  std::optional<StatusNotifierItem> item_;
};

}  // namespace

Result<std::unique_ptr<TrayBackend>> create_tray(TrayCore& core) {
  return std::unique_ptr<TrayBackend>(std::make_unique<GtkTray>(core));
}

}  // namespace webshell::gtk
