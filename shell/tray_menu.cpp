/*
 * Builds the tray icon and menu and routes their events. create_tray makes the items, captures the
 * two check items in the menu-event closure so the handler can read their current state, and
 * leaves left clicks on the icon to on_tray_icon_click; both paths open the main window through
 * show_main.
 */
#include "shell/tray_menu.h"

#include "shell/autostart.h"
#include "shell/companion_window.h"
#include "shell/constants.h"
#include "shell/main_window.h"
#include "shell/markers.h"

namespace tavrin {

webshell::Result<void> create_tray(webshell::App& app, bool assistant_off, bool autostart_on) {
  auto open = webshell::MenuItem::item(app, std::string(MENU_OPEN), "افتح تافرين", true);
  if (!open) return std::unexpected(open.error());
  // Checked when the assistant is on, that is, when the pemo-off marker was absent at setup.
  auto assistant = webshell::MenuItem::check(app, std::string(MENU_ASSISTANT), "بيمو يطلعلي وقت التذكير", true, !assistant_off);
  if (!assistant) return std::unexpected(assistant.error());
  auto autostart = webshell::MenuItem::check(app, std::string(MENU_AUTOSTART), "يشتغل مع تشغيل الجهاز", true, autostart_on);
  if (!autostart) return std::unexpected(autostart.error());
  auto quit = webshell::MenuItem::item(app, std::string(MENU_QUIT), "خروج من تافرين", true);
  if (!quit) return std::unexpected(quit.error());
  auto separator = webshell::MenuItem::separator(app);
  if (!separator) return std::unexpected(separator.error());

  auto menu = webshell::Menu::with_items(app, {*open, *assistant, *autostart, *separator, *quit});
  if (!menu) return std::unexpected(menu.error());

  webshell::TrayIconBuilder builder{std::string(TRAY_ICON_ID)};
  // The menu stays off the left click, which on_tray_icon_click uses to open the main window
  // instead.
  builder.tooltip(std::string(TRAY_TOOLTIP))
      .menu(std::move(*menu))
      .show_menu_on_left_click(false)
      .on_menu_event([assistant_item = *assistant, autostart_item = *autostart](webshell::App& a, const webshell::MenuEvent& e) {
        on_tray_menu_event(a, e, assistant_item, autostart_item);
      })
      .on_tray_icon_event(on_tray_icon_click);
  if (const auto& icon = app.context().default_window_icon) builder.icon(*icon);
  auto tray = builder.build(app);
  if (!tray) return std::unexpected(tray.error());
  return {};
}

void on_tray_menu_event(webshell::App& app, const webshell::MenuEvent& event, const webshell::MenuItem& assistant_item,
                        const webshell::MenuItem& autostart_item) {
  if (event.id == MENU_OPEN) {
    show_main(app);
  } else if (event.id == MENU_ASSISTANT) {
    // An unreadable state counts as on: the assistant comes back.
    const bool off = !assistant_item.is_checked().value_or(true);
    set_flag(app, ASSISTANT_OFF_FLAG, off);
    // Reloads the companion's page with or without ?off=1; without that window only the marker
    // changes.
    if (auto buddy = app.get_window(std::string(COMPANION_WINDOW_LABEL))) (void)buddy->navigate(buddy_url(off));
  } else if (event.id == MENU_AUTOSTART) {
    AutostartPlugin* autostart = find_autostart(app);
    if (!autostart) return;
    // An unreadable state counts as unchecked and disables autostart; errors from either call are
    // dropped.
    if (autostart_item.is_checked().value_or(false)) (void)autostart->enable();
    else (void)autostart->disable();
  } else if (event.id == MENU_QUIT) {
    app.request_exit(0);
  }
}

void on_tray_icon_click(webshell::TrayIcon& icon, const webshell::TrayIconEvent& event) {
  // Only the release of a left click counts, so one click shows the window once.
  if (event.kind != webshell::TrayIconEventKind::Click || event.button != webshell::MouseButton::Left ||
      event.button_state != webshell::MouseButtonState::Up)
    return;
  show_main(icon.core().app());
}

}  // namespace tavrin
