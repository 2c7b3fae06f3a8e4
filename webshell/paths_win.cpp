/*
 * Finds the user's roaming and local application-data folders through the shell's known-folder
 * lookup, and turns a failed lookup into an error carrying its HRESULT.
 */
#include <windows.h>
#include <shlobj.h>

#include "webshell/paths.h"

namespace webshell {
namespace {

Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  if (FAILED(hr)) {
    // Freed on failure too, as the lookup may hand back a buffer either way.
    CoTaskMemFree(raw);
    return fail("SHGetKnownFolderPath failed: " + std::to_string(static_cast<long>(hr)));
  }
  std::filesystem::path path(raw);
  CoTaskMemFree(raw);
  return path;
}

}  // namespace

Result<std::filesystem::path> roaming_data_dir() { return known_folder(FOLDERID_RoamingAppData); }
Result<std::filesystem::path> local_data_dir() { return known_folder(FOLDERID_LocalAppData); }

}  // namespace webshell
