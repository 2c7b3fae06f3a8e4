#pragma once
// The client's two on/off settings as marker files in the roaming app folder: a setting is
// on while its file exists, whatever the file holds.
#include <filesystem>
#include <optional>
#include <string_view>

#include "webshell/app.h"

namespace tavrin {

inline constexpr std::string_view ASSISTANT_OFF_FLAG = "pemo-off";
inline constexpr std::string_view AUTOSTART_INIT_FLAG = "autostart-init";

// The marker's full path; none when the roaming app folder cannot be determined.
std::optional<std::filesystem::path> flag_path(const webshell::App& app, std::string_view name);
// True when anything exists at the marker's path; false on every failure.
bool flag_exists(const webshell::App& app, std::string_view name);
// Creates the marker (content "1") or deletes it; every failure is ignored.
void set_flag(const webshell::App& app, std::string_view name, bool on);

// Deletes a marker file, read-only ones included; failures are ignored. Platform code.
void delete_marker_file(const std::filesystem::path& path);

}  // namespace tavrin
