/*
 * Supplies the Windows side of autostart: the running executable's path, read into a growing wide
 * buffer and converted to UTF-8, and a Run-key store over the system registry.
 */
#include <windows.h>

#include <string>

#include "shell/autostart_platform.h"
#include "shell/autostart_registry.h"
#include "webshell/win32/system_registry.h"

namespace tavrin {

webshell::Result<std::string> current_executable_path() {
  // Paths may be longer than MAX_PATH; grow the buffer until the whole path fits.
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return webshell::fail("GetModuleFileNameW failed: " + std::to_string(GetLastError()));
    // A result equal to the buffer size means the path was cut off. Starting from 260, the buffer
    // doubles up to 33280 before it gives up.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return webshell::fail("GetModuleFileNameW: path too long");
    path.resize(path.size() * 2);
  }
  // Unpaired surrogates become U+FFFD.
  int size = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return webshell::fail("executable path is not convertible");
  // The previous call only measured the size; this buffer takes the second call's output.
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), text.data(), size, nullptr, nullptr);
  return text;
}

std::unique_ptr<AutostartStore> platform_autostart_store(const AutostartEntry& entry) {
  return make_registry_autostart(webshell::system_registry(), entry);
}

}  // namespace tavrin
