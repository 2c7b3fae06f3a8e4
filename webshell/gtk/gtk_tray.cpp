#include "webshell/gtk/gtk_tray.h"

#include <gtk/gtk.h>

#include <vector>

// GtkStatusIcon is the one tray API GTK 3 has; its deprecation is about Wayland shells.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace webshell::gtk {
namespace {

class GtkTray final : public TrayBackend {
 public:
  explicit GtkTray(TrayCore& core) : core_(core) {
    const TrayAttributes& a = core.attributes();
    icon_ = gtk_status_icon_new();
    if (a.icon && a.icon->rgba.size() == std::size_t(a.icon->width) * a.icon->height * 4 && a.icon->width > 0) {
      GBytes* bytes = g_bytes_new(a.icon->rgba.data(), a.icon->rgba.size());
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(a.icon->width),
                                                    int(a.icon->height), int(a.icon->width) * 4);
      gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
      g_object_unref(pixbuf);
      g_bytes_unref(bytes);
    } else {
      gtk_status_icon_set_from_icon_name(icon_, "application-x-executable");
    }
    gtk_status_icon_set_tooltip_text(icon_, a.tooltip.c_str());
    gtk_status_icon_set_title(icon_, a.tooltip.c_str());
    gtk_status_icon_set_name(icon_, a.id.c_str());
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);

    if (a.menu) {
      menu_ = gtk_menu_new();
      g_object_ref_sink(menu_);
      items_.reserve(a.menu->items.size());
      for (const MenuItem& item : a.menu->items) add_item(item);
      gtk_widget_show_all(menu_);
    }
    gtk_status_icon_set_visible(icon_, TRUE);
  }

  ~GtkTray() override {
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
    if (menu_) {
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
    }
  }

  void show_menu() override {
    if (!menu_) return;
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon_, last_button_,
                   gtk_get_current_event_time());
  }

 private:
  struct Entry {
    GtkTray* tray;
    MenuItem item;
  };

  void add_item(const MenuItem& item) {
    GtkWidget* widget = nullptr;
    switch (item.kind()) {
      case MenuItem::Kind::Separator:
        widget = gtk_separator_menu_item_new();
        break;
      case MenuItem::Kind::Check:
        widget = gtk_check_menu_item_new_with_label(item.text().c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.is_checked().value_or(false));
        break;
      case MenuItem::Kind::Item:
        widget = gtk_menu_item_new_with_label(item.text().c_str());
        break;
    }
    gtk_widget_set_sensitive(widget, item.enabled());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    if (item.kind() == MenuItem::Kind::Separator) return;
    items_.push_back(std::make_unique<Entry>(Entry{this, item}));
    // After GTK's own handler, so a check item has already turned over.
    g_signal_connect_after(widget, "activate", G_CALLBACK(on_activate), items_.back().get());
  }

  static void on_activate(GtkMenuItem* widget, gpointer p) {
    auto* entry = static_cast<Entry*>(p);
    if (GTK_IS_CHECK_MENU_ITEM(widget))
      entry->item.set_checked(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
    entry->tray->core_.menu_item_chosen(entry->item.id());
  }

  static gboolean on_button(GtkStatusIcon*, GdkEventButton* e, gpointer p) {
    auto* self = static_cast<GtkTray*>(p);
    TrayIconEvent event;
    event.position = {std::int32_t(e->x_root), std::int32_t(e->y_root)};
    event.button = e->button == 1 ? MouseButton::Left : e->button == 3 ? MouseButton::Right : MouseButton::Middle;
    if (e->button > 3) return FALSE;
    switch (e->type) {
      case GDK_BUTTON_PRESS:
        event.kind = TrayIconEventKind::Click;
        event.button_state = MouseButtonState::Down;
        break;
      case GDK_BUTTON_RELEASE:
        event.kind = TrayIconEventKind::Click;
        event.button_state = MouseButtonState::Up;
        break;
      case GDK_2BUTTON_PRESS:
        event.kind = TrayIconEventKind::DoubleClick;
        break;
      default:
        return FALSE;
    }
    self->last_button_ = e->button;
    self->core_.icon_event(event);
    return TRUE;
  }

  TrayCore& core_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<std::unique_ptr<Entry>> items_;
  guint last_button_ = 0;
};

}  // namespace

Result<std::unique_ptr<TrayBackend>> create_tray(TrayCore& core) {
  return std::unique_ptr<TrayBackend>(std::make_unique<GtkTray>(core));
}

}  // namespace webshell::gtk
