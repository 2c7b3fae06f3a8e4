#include <windows.h>

#include <algorithm>
#include <string>

#include "webshell/replace_file.h"

namespace webshell {
namespace {

std::unexpected<Error> failed(std::string_view what, DWORD error) {
  return fail(std::string(what) + " failed: Windows error " + std::to_string(error));
}

// The file takes the folder's access rules: the user's roaming folder admits only the user.
HANDLE create_exclusively(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = DWORD(std::min<std::size_t>(bytes.size(), 1u << 30)), written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Whatever has the name already, another writer's file or a link, is left to its owner:
// another random name is drawn.
constexpr int NAME_TRIES = 8;

}  // namespace

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::wstring target = path.wstring();
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < NAME_TRIES && file == INVALID_HANDLE_VALUE; ++attempt) {
    auto name = temporary_path_for(path);
    if (!name) return std::unexpected(name.error());
    temporary = name->wstring();
    file = create_exclusively(temporary);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return failed("CreateFileW", GetLastError());

  bool written = write_all(file, bytes) && FlushFileBuffers(file);
  DWORD error = GetLastError();
  if (!CloseHandle(file) && written) written = false, error = GetLastError();
  // Write-through: the rename is on the disk when the call returns.
  if (written && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    written = false, error = GetLastError();
  if (!written) {
    DeleteFileW(temporary.c_str());
    return failed("writing the file", error);
  }
  return {};
}

}  // namespace webshell
