#pragma once
// Per-user application-data folders of the platform.
#include <filesystem>

#include "webshell/result.h"

namespace webshell {

// Roaming data (settings that follow the user) and local data (caches, web view data).
Result<std::filesystem::path> roaming_data_dir();
Result<std::filesystem::path> local_data_dir();

}  // namespace webshell
