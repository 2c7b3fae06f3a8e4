#pragma once
// The tray icon as a StatusNotifierItem on the session bus: KDE Plasma, GNOME's AppIndicator
// extension and the Wayland bars show these. The item registers with the desktop's
// org.kde.StatusNotifierWatcher whenever one owns that name, so a restarted desktop shell
// finds it again. It registers under its connection's unique name, which no other program
// can hold, rather than a well-known name of its own that another program could take first.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "webshell/tray.h"

namespace webshell::gtk {

class StatusNotifierItem {
 public:
  // `hosted` hears true once a watcher took the item, false while none has it; `menu_path`
  // is the object of the item's com.canonical.dbusmenu, or empty for none.
  StatusNotifierItem(GDBusConnection* bus, TrayCore& core, std::string menu_path, std::function<void(bool)> hosted);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

 private:
  static void on_method(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                               const gchar* name, GError** error, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar* name, gpointer self);
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);

  // Registers with the watcher, once there is one.
  void register_item();
  void cancel_registration();
  // A click as the XEmbed icon reports it: the press, then the release.
  void click(MouseButton button, gint32 x, gint32 y);

  GDBusConnection* bus_;
  TrayCore& core_;
  std::string menu_path_;
  std::function<void(bool)> hosted_;
  bool watcher_present_ = false;
  GCancellable* registering_ = nullptr;
  guint object_id_ = 0;
  guint watch_id_ = 0;
};

}  // namespace webshell::gtk
