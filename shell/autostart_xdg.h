#pragma once
// Autostart on a Linux desktop: a desktop entry in the XDG autostart folder, system-wide
// when the program may write there, else the user's.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/autostart.h"
#include "shell/autostart_entry.h"

namespace tavrin {

struct XdgAutostartDirs {
  std::filesystem::path system_dir;  // /etc/xdg/autostart
  std::filesystem::path user_dir;    // $XDG_CONFIG_HOME/autostart
};

// "<name>.desktop"
std::string desktop_file_name(const AutostartEntry& entry);
// The Exec key's value for a command line: arguments quoted where the desktop-entry rules
// require it, "%" doubled, and the whole escaped as a string value.
std::string desktop_exec_value(const std::vector<std::string>& command);
std::string desktop_entry_text(const AutostartEntry& entry);
// True when the entry tells the desktop not to start it (Hidden=true or
// X-GNOME-Autostart-enabled=false in its [Desktop Entry] group).
bool desktop_entry_disabled(std::string_view text);

// The same three operations as on Windows. Enable writes the system-wide entry and falls
// back to the user's when the system folder refuses access; disable removes both, skipping
// a refused system-wide removal; the user's entry, when there is one, overrides the
// system-wide one, as the desktop reads them.
webshell::Result<void> enable_autostart(const XdgAutostartDirs& dirs, const AutostartEntry& entry);
webshell::Result<void> disable_autostart(const XdgAutostartDirs& dirs, const AutostartEntry& entry);
webshell::Result<bool> is_autostart_enabled(const XdgAutostartDirs& dirs, const AutostartEntry& entry);

std::unique_ptr<AutostartStore> make_xdg_autostart(XdgAutostartDirs dirs, AutostartEntry entry);

}  // namespace tavrin
