#include <windows.h>

#include "shell/markers.h"

namespace tavrin {
namespace {

// FileDispositionInfoEx; mingw-w64's header hides it behind a version test that never holds.
constexpr auto FILE_DISPOSITION_INFO_EX_CLASS = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Marks the file for deletion past its read-only attribute (Windows 10 1809 and later).
bool delete_ignoring_read_only(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILE_DISPOSITION_INFO_EX disposition{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                       FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
  bool marked = SetFileInformationByHandle(file, FILE_DISPOSITION_INFO_EX_CLASS, &disposition, sizeof disposition);
  bool refused_for_good = !marked && GetLastError() != ERROR_INVALID_PARAMETER && GetLastError() != ERROR_NOT_SUPPORTED;
  CloseHandle(file);
  return marked || refused_for_good;
}

// Where that disposition is unknown (older Windows, Wine): clear the attribute on the open
// file, then mark it for deletion; the attribute comes back when the deletion is refused.
void delete_after_clearing_read_only(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, SHARE_ALL, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
    FILE_BASIC_INFO cleared = basic;
    cleared.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (cleared.FileAttributes == 0) cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (SetFileInformationByHandle(file, FileBasicInfo, &cleared, sizeof cleared)) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
        (void)SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    }
  }
  CloseHandle(file);
}

}  // namespace

void delete_marker_file(const std::filesystem::path& path) {
  if (DeleteFileW(path.c_str())) return;
  if (GetLastError() != ERROR_ACCESS_DENIED) return;
  // DeleteFileW refuses a read-only file.
  if (!delete_ignoring_read_only(path)) delete_after_clearing_read_only(path);
}

}  // namespace tavrin
