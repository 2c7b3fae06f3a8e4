#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "shell/autostart_platform.h"
#include "shell/autostart_xdg.h"

namespace tavrin {
namespace {

// The first system-wide config folder ($XDG_CONFIG_DIRS, /etc/xdg by default) and the
// user's ($XDG_CONFIG_HOME, ~/.config by default), each with "autostart" below it.
XdgAutostartDirs xdg_autostart_dirs() {
  std::filesystem::path system = "/etc/xdg";
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"); dirs && dirs[0] == '/') {
    std::string_view first(dirs);
    first = first.substr(0, first.find(':'));
    system = std::filesystem::path(first);
  }
  std::filesystem::path user;  // none without XDG_CONFIG_HOME and HOME
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    user = std::filesystem::path(config) / "autostart";
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    user = std::filesystem::path(home) / ".config" / "autostart";
  }
  return {system / "autostart", user};
}

}  // namespace

webshell::Result<std::string> current_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return webshell::fail("cannot read /proc/self/exe: " + ec.message());
  // The bytes as they are: the entry has to name this very file, in whatever encoding its
  // folders were named.
  return path.native();
}

std::unique_ptr<AutostartStore> platform_autostart_store(const AutostartEntry& entry) {
  return make_xdg_autostart(xdg_autostart_dirs(), entry);
}

}  // namespace tavrin
