#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "webshell/read_small_file.h"

namespace webshell {
namespace {

SmallFile outcome(SmallFile::Outcome kind, std::string problem = {}) {
  return SmallFile{kind, {}, std::move(problem)};
}

SmallFile unreadable(DWORD error) {
  return outcome(SmallFile::Outcome::Unreadable, "Windows error " + std::to_string(error));
}

// The handle is closed on every way out.
struct Handle {
  HANDLE handle;
  ~Handle() { CloseHandle(handle); }
};

}  // namespace

SmallFile read_small_file(const std::filesystem::path& path, std::size_t limit) {
  // Shared with writers and with the rename that replaces the file, so that no other
  // instance is held up. A link is followed; a name that leads to a named pipe connects at
  // once or fails, and the server of that pipe may not act as this user.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return outcome(SmallFile::Outcome::Missing);
    // A folder cannot be opened as a file.
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return outcome(SmallFile::Outcome::NotRegular);
    }
    // A pipe whose every instance is taken.
    if (error == ERROR_PIPE_BUSY) return outcome(SmallFile::Outcome::NotRegular);
    return unreadable(error);
  }
  Handle file{handle};
  // The opened object itself is judged: pipes and character devices are not files on a disk,
  // and neither are folders or devices reached through a link.
  if (GetFileType(handle) != FILE_TYPE_DISK) return outcome(SmallFile::Outcome::NotRegular);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return unreadable(GetLastError());
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
    return outcome(SmallFile::Outcome::NotRegular);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) return unreadable(GetLastError());
  if (size.QuadPart < 0 || std::uint64_t(size.QuadPart) > limit) return outcome(SmallFile::Outcome::TooLarge);

  SmallFile read{SmallFile::Outcome::Read, std::string(limit + 1, '\0'), {}};
  std::size_t filled = 0;
  while (filled < read.bytes.size()) {
    const DWORD chunk = DWORD(std::min<std::size_t>(read.bytes.size() - filled, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(handle, read.bytes.data() + filled, chunk, &n, nullptr)) return unreadable(GetLastError());
    if (n == 0) break;
    filled += n;
  }
  if (filled > limit) return outcome(SmallFile::Outcome::TooLarge);
  read.bytes.resize(filled);
  return read;
}

}  // namespace webshell
