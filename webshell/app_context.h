#pragma once
// The application's static description, built once before the application and owned by it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/assets.h"
#include "webshell/icon.h"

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

// Which page commands each window and origin may call; filled by the context.
struct PermissionTable {
  std::map<std::string, std::vector<std::string>> allowed;  // grows with the bridge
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
