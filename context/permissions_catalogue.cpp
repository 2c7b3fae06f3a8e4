/*
 * Produces the declared permission catalogue: for each facility key, a set of permission entries
 * keyed by id, plus a set named "default". Each command in a row yields an "allow-" entry and a
 * "deny-" entry, whose ids are the command with underscores turned into hyphens. The opener also
 * gets the catalogue's one scoped entry, allow-default-urls. Default members are copied exactly as
 * written, so they can name ids from the command list, the scoped entry, or whole default sets of
 * other facilities. build_permission_table places the result in the PermissionTable next to the
 * resolved grants.
 */
#include <initializer_list>
#include <string_view>

#include "context/permissions.h"

namespace tavrin {
namespace {

using webshell::JsonValue;
using webshell::NamedSet;
using webshell::PermissionEntry;
using webshell::PluginPermissions;
using Names = std::initializer_list<std::string_view>;

// A row can have no commands. The "core" row is like that: it contributes only a default set,
// whose members name the other core facilities' default sets.
struct FacilityRows {
  std::string_view key;
  Names commands;         // byte order
  Names default_members;  // stored order
};

// Every facility's commands; each command has an "allow-" and a "deny-" entry.
const FacilityRows FACILITIES[] = {
    {"autostart", {"disable", "enable", "is_enabled"}, {"allow-enable", "allow-disable", "allow-is-enabled"}},
    {"core",
     {},
     {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
      "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
    {"core:app",
     {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
      "fetch_profile_identifiers", "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
      "remove_profile", "set_app_theme", "set_dock_visibility", "shell_version", "supports_multiple_windows", "version"},
     {"allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
      "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
    {"core:event",
     {"emit", "emit_to", "listen", "unlisten"},
     {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
    {"core:image",
     {"from_bytes", "from_path", "new", "rgba", "size"},
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
    {"core:menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
      "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"},
     {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at", "allow-items",
      "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
      "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp", "allow-is-checked",
      "allow-set-checked", "allow-set-icon"}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
      "resolve_external_bin"},
     {"allow-resolve-directory", "allow-resolve-external-bin", "allow-resolve", "allow-normalize", "allow-join",
      "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
    {"core:resources", {"close"}, {"allow-close"}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_templated",
      "set_icon_with_as_template", "set_menu", "set_native_icon", "set_show_menu_on_left_click",
      "set_show_menu_on_right_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible", "show_menu"},
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip",
      "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-templated",
      "allow-set-native-icon", "allow-set-show-menu-on-left-click", "allow-set-show-menu-on-right-click",
      "allow-show-menu", "allow-set-icon-as-template", "allow-set-icon-with-as-template"}},
    {"core:webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
      "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
      "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
      "webview_hide", "webview_position", "webview_show", "webview_size"},
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
    {"core:window",
     {"activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
      "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
      "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
      "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize",
      "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "request_user_attention",
      "scale_factor", "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
      "set_badge_count", "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab",
      "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects", "set_enabled",
      "set_focus", "set_focusable", "set_fullscreen", "set_fullscreen_on_monitor", "set_icon",
      "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
      "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen",
      "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
      "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme", "title",
      "toggle_maximize", "unmaximize", "unminimize"},
     {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
      "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
      "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable", "allow-is-minimizable",
      "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title", "allow-current-monitor",
      "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position",
      "allow-theme", "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier",
      "allow-internal-toggle-maximize"}},
    {"opener",
     {"open_path", "open_url", "reveal_item_in_dir"},
     {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
    {"window-state",
     {"filename", "restore_state", "save_window_state"},
     {"allow-filename", "allow-restore-state", "allow-save-window-state"}},
};

// "set_focus" -> "set-focus"
std::string id_words(std::string_view command) {
  // The command is copied and only underscores change. For example, "set_as_app_menu" becomes
  // "set-as-app-menu".
  std::string words(command);
  for (auto& c : words)
    if (c == '_') c = '-';
  return words;
}

// The command goes into exactly one list, chosen by allow, and the other list stays empty. For
// example, ("deny-close", "close", false) fills only commands_denied.
PermissionEntry single_command_entry(std::string id, std::string_view command, bool allow) {
  PermissionEntry entry;
  entry.id = std::move(id);
  (allow ? entry.commands_allowed : entry.commands_denied).emplace_back(command);
  return entry;
}

// The URL kinds the opener may open by default; the only scoped entry of the catalogue.
PermissionEntry default_urls_entry() {
  PermissionEntry entry;
  entry.id = "allow-default-urls";
  std::vector<JsonValue> scope;
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    JsonValue value = JsonValue::object();
    value["url"] = url;
    scope.push_back(std::move(value));
  }
  entry.scope_allow = std::move(scope);
  return entry;
}

}  // namespace

std::map<std::string, PluginPermissions> build_permission_catalogue() {
  // The map keeps facility keys sorted, whatever order FACILITIES lists them in.
  std::map<std::string, PluginPermissions> manifests;
  for (const auto& rows : FACILITIES) {
    PluginPermissions facility;
    NamedSet defaults;
    // Every facility's default set has the same id, "default", and is told apart only by its
    // facility key.
    defaults.id = "default";
    for (auto member : rows.default_members) defaults.members.emplace_back(member);
    facility.default_set = std::move(defaults);
    // For example, "is_enabled" in the autostart row gives the entry "allow-is-enabled", which
    // allows "is_enabled". The deny loop below gives "deny-is-enabled".
    for (auto command : rows.commands) {
      std::string allow = "allow-" + id_words(command);
      // emplace keeps the first entry stored under an id, so a command listed twice in a row still
      // yields one entry.
      facility.permissions.emplace(allow, single_command_entry(allow, command, true));
    }
    // The deny entries get ids of their own, so they never collide with the allow entries above.
    for (auto command : rows.commands) {
      std::string deny = "deny-" + id_words(command);
      facility.permissions.emplace(deny, single_command_entry(deny, command, false));
    }
    // None of the opener's commands maps to "allow-default-urls", so this emplace always adds the
    // entry rather than finding an existing one.
    if (rows.key == "opener") facility.permissions.emplace("allow-default-urls", default_urls_entry());
    // insert_or_assign means a facility key repeated in FACILITIES would replace the earlier
    // facility. The 13 rows here give 13 keys.
    manifests.insert_or_assign(std::string(rows.key), std::move(facility));
  }
  return manifests;
}

}  // namespace tavrin
