#include <cstdlib>

#include "webshell/paths.h"

namespace webshell {
namespace {

// An XDG base folder: the variable when it holds an absolute path, else $HOME/<fallback>.
Result<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return std::filesystem::path(value);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return fail(std::string("no ") + variable + " and no HOME");
  return std::filesystem::path(home) / fallback;
}

}  // namespace

Result<std::filesystem::path> roaming_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
Result<std::filesystem::path> local_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

}  // namespace webshell
