#pragma once
// Points the per-user roaming folder at a fresh scratch folder where the platform lets a
// test do so (Linux: XDG_CONFIG_HOME). Returns the folder to remove afterwards, or an
// empty path when the platform's own folder stays in use (Windows: the Wine prefix's).
#include <filesystem>
#include <string_view>

namespace tavrin::testing {

std::filesystem::path use_scratch_roaming_folder(std::string_view tag);

}  // namespace tavrin::testing
