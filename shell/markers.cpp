/*
 * Keeps on/off settings as marker files in the roaming app folder: flag_path resolves a name to a
 * path, which flag_exists tests and set_flag writes or removes through the platform's
 * delete_marker_file.
 */
#include "shell/markers.h"

#include <fstream>
#include <system_error>

namespace tavrin {

std::optional<std::filesystem::path> flag_path(const webshell::App& app, std::string_view name) {
  auto folder = app.roaming_app_folder();
  // An empty folder is refused too, since joining it would leave a bare name relative to the
  // working directory.
  if (!folder || folder->empty()) return std::nullopt;
  return *folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

bool flag_exists(const webshell::App& app, std::string_view name) {
  auto path = flag_path(app, name);
  if (!path) return false;
  std::error_code ec;
  auto status = std::filesystem::status(*path, ec);  // follows a symbolic link
  return !ec && std::filesystem::exists(status);
}

void set_flag(const webshell::App& app, std::string_view name, bool on) {
  auto path = flag_path(app, name);
  if (!path) return;
  if (!on) {
    delete_marker_file(*path);
    return;
  }
  std::error_code ignored;
  // A folder that cannot be created shows only as the file failing to open below.
  std::filesystem::create_directories(path->parent_path(), ignored);
  std::ofstream file(*path, std::ios::binary | std::ios::trunc);
  file << '1';
}

}  // namespace tavrin
