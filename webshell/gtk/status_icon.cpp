/*
 * Builds the XEmbed tray icon and its GTK menu from the tray core's attributes, and turns GTK
 * events into core events. The menu is built once in the constructor, with one Entry per
 * non-separator item holding a copy of the item and its activate handler. The icon itself is made
 * only when set_visible(true) is first called. A chosen item goes to the MenuChoice callback with
 * its copy's check state already updated, and refresh_checks later writes those copies' marks back
 * into the widgets.
 */
#include "webshell/gtk/status_icon.h"

// GtkStatusIcon is the one tray API GTK 3 has; its deprecation is about Wayland shells.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace webshell::gtk {

// One per non-separator item, held through unique_ptr so the pointer given to the activate handler
// stays put while entries_ grows.
struct StatusIcon::Entry {
  StatusIcon* tray;
  MenuItem item;
  GtkWidget* widget;
  gulong handler;
};

StatusIcon::StatusIcon(TrayCore& core, MenuChoice chosen) : core_(core), chosen_(std::move(chosen)) {
  const TrayAttributes& a = core.attributes();
  if (!a.menu) return;
  menu_ = gtk_menu_new();
  // Sinks the floating reference, so the menu is owned here until the destructor's unref after
  // gtk_widget_destroy.
  g_object_ref_sink(menu_);
  entries_.reserve(a.menu->items.size());
  for (const MenuItem& item : a.menu->items) add_item(item);
  gtk_widget_show_all(menu_);
}

StatusIcon::~StatusIcon() {
  if (icon_) {
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
  }
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void StatusIcon::set_visible(bool visible) {
  // Hiding an icon that was never made does nothing, so no tray is asked to take an icon only to
  // hide it.
  if (!icon_ && !visible) return;
  // Made on first use: a status icon asks a tray to take it as soon as it exists.
  if (!icon_) create_icon();
  gtk_status_icon_set_visible(icon_, visible);
}

void StatusIcon::create_icon() {
  const TrayAttributes& a = core_.attributes();
  icon_ = gtk_status_icon_new();
  // Pixels are used only when width is positive and the buffer holds exactly width × height × 4
  // bytes; a 16×16 icon needs 1024 bytes, and anything else falls back to the theme icon name.
  if (a.icon && a.icon->rgba.size() == std::size_t(a.icon->width) * a.icon->height * 4 && a.icon->width > 0) {
    GBytes* bytes = g_bytes_new(a.icon->rgba.data(), a.icon->rgba.size());
    // RGBA with alpha, 8 bits per channel, and a row stride of width × 4, so the rows carry no
    // padding.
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
}

void StatusIcon::show_menu() {
  if (!menu_) return;
  // Anchored at the icon only while a tray embeds it; otherwise the menu opens at the pointer.
  if (icon_ && gtk_status_icon_is_embedded(icon_))
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon_, last_button_,
                   gtk_get_current_event_time());
  else
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
}

void StatusIcon::refresh_checks() {
  for (auto& entry : entries_) {
    // Plain items carry no mark, so only check entries are set.
    if (entry->item.kind() != MenuItem::Kind::Check) continue;
    // Setting the mark activates the widget; that is no choice of the user's.
    g_signal_handler_block(entry->widget, entry->handler);
    // An item with no check state is shown unchecked.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry->widget), entry->item.is_checked().value_or(false));
    g_signal_handler_unblock(entry->widget, entry->handler);
  }
}

void StatusIcon::add_item(const MenuItem& item) {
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
  // Separators get no entry and no handler, since they cannot be chosen.
  if (item.kind() == MenuItem::Kind::Separator) return;
  entries_.push_back(std::make_unique<Entry>(Entry{this, item, widget, 0}));
  // After GTK's own handler, so a check item has already turned over.
  entries_.back()->handler = g_signal_connect_after(widget, "activate", G_CALLBACK(on_activate), entries_.back().get());
}

void StatusIcon::on_activate(GtkMenuItem* widget, gpointer p) {
  auto* entry = static_cast<Entry*>(p);
  // The widget's new state is copied into the entry's item before reporting, so the callback sees
  // the mark as turned over.
  if (GTK_IS_CHECK_MENU_ITEM(widget))
    entry->item.set_checked(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
  entry->tray->chosen_(entry->item);
}

gboolean StatusIcon::on_button(GtkStatusIcon*, GdkEventButton* e, gpointer p) {
  auto* self = static_cast<StatusIcon*>(p);
  // Buttons above 3 are left to GTK and not reported.
  if (e->button > 3) return FALSE;
  TrayIconEvent event;
  event.position = {std::int32_t(e->x_root), std::int32_t(e->y_root)};
  // Button 1 is Left, 3 is Right, and 2 is Middle.
  event.button = e->button == 1 ? MouseButton::Left : e->button == 3 ? MouseButton::Right : MouseButton::Middle;
  switch (e->type) {
    case GDK_BUTTON_PRESS:
      event.kind = TrayIconEventKind::Click;
      event.button_state = MouseButtonState::Down;
      break;
    case GDK_BUTTON_RELEASE:
      event.kind = TrayIconEventKind::Click;
      event.button_state = MouseButtonState::Up;
      break;
    // A double press carries no button state; GDK has already delivered both single presses, and
    // each was reported as a Click.
    case GDK_2BUTTON_PRESS:
      event.kind = TrayIconEventKind::DoubleClick;
      break;
    // Triple presses and other event types are left to GTK.
    default:
      return FALSE;
  }
  // Kept for show_menu, which passes it to gtk_menu_popup.
  self->last_button_ = e->button;
  self->core_.icon_event(event);
  return TRUE;
}

}  // namespace webshell::gtk
