#pragma once
// The application's static description, built once before the application and owned by it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/assets.h"
#include "webshell/web/glob.h"
#include "webshell/icon.h"
#include "webshell/result.h"
#include "webshell/web/url_pattern.h"

namespace webshell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // Three dot-separated decimal numbers, an optional "-" pre-release part and an
  // optional "+" build part.
  static std::optional<SemVer> parse(std::string_view text);
  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_folder;
  std::vector<std::string> bundle_icons;
};

struct PackageMeta {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// ---- Page-command permissions ----

// Where a calling page must be for a grant to apply: one of the application's own pages
// (Local), or any other page whose address matches the grant's URL pattern (Remote).
struct PageOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string pattern_text;                            // Remote only
  std::shared_ptr<const UrlPattern> compiled_pattern;  // Remote only; copies share it

  static PageOrigin local() { return {}; }
  // Compiles the pattern; fails when it is not a valid URL Pattern constructor string.
  static Result<PageOrigin> remote(std::string pattern_text);
  bool is_local() const { return kind == Kind::Local; }
};

// One grant of a command: the origin and the window or page labels it admits.
struct CommandGrant {
  PageOrigin origin;
  std::vector<GlobPattern> windows;   // window-label patterns
  std::vector<GlobPattern> webviews;  // page-label patterns
  std::optional<std::uint64_t> scope_id;
};

using JsonValue = nlohmann::json;

// A named list of permission ids (or "facility:set" references to other facilities' sets).
struct NamedSet {
  std::string id;
  std::string summary;
  std::vector<std::string> members;
};

struct PermissionEntry {
  std::string id;
  std::optional<std::string> summary;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::vector<JsonValue>> scope_allow;
  std::optional<std::vector<JsonValue>> scope_deny;
  std::optional<std::vector<std::uint8_t>> platform_codes;
  std::uint64_t revision = 0;
};

// One facility's declared permissions.
struct PluginPermissions {
  std::optional<NamedSet> default_set;
  std::map<std::string, PermissionEntry> permissions;
  std::map<std::string, NamedSet> named_sets;
  std::optional<JsonValue> scope_schema;
};

using CommandGrants = std::map<std::string, std::vector<CommandGrant>>;

// Which page commands each window and origin may call, keyed by "plugin:<facility>|<command>".
// Checked on every page call under `lock`; nothing changes it after start-up.
struct PermissionTable {
  std::map<std::string, PluginPermissions> manifests;  // the declared catalogue, kept as built
  CommandGrants allowed;
  CommandGrants denied;
  std::map<std::uint64_t, JsonValue> command_scopes;
  std::map<std::string, JsonValue> global_scopes;
  std::map<std::uint64_t, JsonValue> command_scope_store;
  std::map<std::string, JsonValue> global_scope_store;
  // While false, a Local page's call of a key without the "plugin:" prefix skips the table.
  bool app_commands_guarded = false;
  std::unique_ptr<std::mutex> lock = std::make_unique<std::mutex>();
};

struct AppContext {
  AppConfig config;
  PackageMeta package;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<RgbaIcon> default_window_icon;
  std::optional<RgbaIcon> tray_icon;
  PermissionTable permissions;
  std::unique_ptr<AssetSource> assets;
  std::optional<std::vector<std::string>> page_api_scripts;
};

}  // namespace webshell
