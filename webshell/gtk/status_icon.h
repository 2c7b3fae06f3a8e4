#pragma once
// The tray icon in an XEmbed system tray (GtkStatusIcon), with the menu as a GTK menu.
#include <functional>
#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "webshell/tray.h"

namespace webshell::gtk {

// Told of a menu item the user chose; a check item has already turned over.
using MenuChoice = std::function<void(const MenuItem&)>;

class StatusIcon {
 public:
  // Nothing shows until the tray makes the icon visible.
  StatusIcon(TrayCore& core, MenuChoice chosen);
  ~StatusIcon();
  StatusIcon(const StatusIcon&) = delete;
  StatusIcon& operator=(const StatusIcon&) = delete;

  void set_visible(bool visible);
  // Pops the menu up below the icon, or at the pointer while no tray holds the icon.
  void show_menu();
  // Sets the check marks from the items, which another menu may have turned over.
  void refresh_checks();

 private:
  struct Entry;
  void create_icon();
  void add_item(const MenuItem& item);
  static void on_activate(GtkMenuItem* widget, gpointer entry);
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);

  TrayCore& core_;
  MenuChoice chosen_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<std::unique_ptr<Entry>> entries_;
  guint last_button_ = 0;
};

}  // namespace webshell::gtk
