#pragma once
// The notification-area icon and its menu: open, assistant on/off, autostart on/off, quit.
#include <string_view>

#include "webshell/app.h"
#include "webshell/tray.h"

namespace tavrin {

inline constexpr std::string_view TRAY_ICON_ID = "tavrin";
inline constexpr std::string_view TRAY_TOOLTIP = "تافرين";
inline constexpr std::string_view MENU_OPEN = "open";
inline constexpr std::string_view MENU_ASSISTANT = "pemo";
inline constexpr std::string_view MENU_AUTOSTART = "auto";
inline constexpr std::string_view MENU_QUIT = "quit";

// Creates the menu and the icon; any failure is returned.
webshell::Result<void> create_tray(webshell::App& app, bool assistant_off, bool autostart_on);

// The chosen item, by id; check items have already turned over.
void on_tray_menu_event(webshell::App& app, const webshell::MenuEvent& event, const webshell::MenuItem& assistant_item,
                        const webshell::MenuItem& autostart_item);

// The release of a left click brings the main window back; everything else is ignored.
void on_tray_icon_click(webshell::TrayIcon& icon, const webshell::TrayIconEvent& event);

}  // namespace tavrin
