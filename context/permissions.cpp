/*
 * Builds the table the bridge checks for each page command, keyed "plugin:<facility>|<command>".
 * Each command in LOCAL_MAIN_COMMANDS gets one grant: local pages in the main window. Each shared
 * window command gets two grants: local pages and the service's remote pages, both for the
 * companion and the main window. Window labels become compiled glob patterns. A pattern that fails
 * to compile fails the whole build with that error, rather than leaving a partial table. The
 * declared catalogue is stored in the same table.
 */
#include "context/permissions.h"

#include <initializer_list>
#include <string_view>

#include "shell/constants.h"

namespace tavrin {
namespace {

using webshell::CommandGrant;
using webshell::GlobPattern;
using webshell::PageOrigin;
using webshell::Result;
using Names = std::initializer_list<std::string_view>;

// facility is the part between "plugin:" and "|" in a command key, such as "app", without the
// catalogue's "core:" prefix.
struct FacilityCommands {
  std::string_view facility;
  Names commands;
};

// The shell's default command set: granted to the local pages of the main window only.
const FacilityCommands LOCAL_MAIN_COMMANDS[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
      "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
      "resolve_external_bin"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_templated",
      "set_icon_with_as_template", "set_menu", "set_native_icon", "set_show_menu_on_left_click",
      "set_show_menu_on_right_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible", "show_menu"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
      "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
      "scale_factor", "scene_identifier", "theme", "title"}},
};

// What both windows' pages may do to the windows, the service's own pages included.
const Names SHARED_WINDOW_COMMANDS = {"set_focus", "set_ignore_cursor_events", "show", "start_dragging",
                                          "unminimize"};

// Labels compile in the order given. The first failure is returned, and the patterns compiled
// before it are dropped.
Result<std::vector<GlobPattern>> window_patterns(Names labels) {
  std::vector<GlobPattern> patterns;
  for (auto label : labels) {
    auto pattern = GlobPattern::compile(label);
    if (!pattern) return std::unexpected(pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

Result<CommandGrant> grant(PageOrigin origin, Names window_labels) {
  auto windows = window_patterns(window_labels);
  if (!windows) return std::unexpected(windows.error());
  CommandGrant result;
  result.origin = std::move(origin);
  result.windows = std::move(*windows);
  return result;
}

// For example, ("window", "show") gives "plugin:window|show".
std::string command_key(std::string_view facility, std::string_view command) {
  return "plugin:" + std::string(facility) + "|" + std::string(command);
}

}  // namespace

std::string remote_page_pattern() { return "https://" + std::string(SERVICE_HOST) + "/*"; }

Result<PageOrigin> parse_remote_page_pattern() { return PageOrigin::remote(remote_page_pattern()); }

Result<webshell::PermissionTable> build_permission_table() {
  webshell::PermissionTable table;
  table.manifests = build_permission_catalogue();

  for (const auto& rows : LOCAL_MAIN_COMMANDS) {
    for (auto command : rows.commands) {
      // Each command gets a grant of its own, because each table entry owns its grant and its
      // compiled patterns.
      auto local = grant(PageOrigin::local(), {MAIN_WINDOW_LABEL});
      if (!local) return std::unexpected(local.error());
      // Assignment replaces any earlier entry for the key. The shared loop below runs later, so a
      // key present in both lists would end up with the shared grants only.
      table.allowed[command_key(rows.facility, command)] = {std::move(*local)};
    }
  }
  for (auto command : SHARED_WINDOW_COMMANDS) {
    auto local = grant(PageOrigin::local(), {COMPANION_WINDOW_LABEL, MAIN_WINDOW_LABEL});
    if (!local) return std::unexpected(local.error());
    // Each remote grant compiles the pattern on its own.
    auto origin = parse_remote_page_pattern();
    if (!origin) return std::unexpected(origin.error());
    auto remote = grant(std::move(*origin), {COMPANION_WINDOW_LABEL, MAIN_WINDOW_LABEL});
    if (!remote) return std::unexpected(remote.error());
    std::vector<CommandGrant> grants;
    grants.push_back(std::move(*local));
    grants.push_back(std::move(*remote));
    // The local grant comes first and the remote grant second, in the entry's list.
    table.allowed[command_key("window", command)] = std::move(grants);
  }
  return table;
}

}  // namespace tavrin
