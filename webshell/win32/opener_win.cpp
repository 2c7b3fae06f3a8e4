#include "webshell/win32/opener_win.h"

#include <windows.h>
#include <shellapi.h>

namespace webshell::win32 {

Result<void> shell_open_url(const std::string& url) {
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), int(url.size()), nullptr, 0);
  if (n <= 0) return fail("cannot open " + url + ": not UTF-8");
  std::wstring wide(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), int(url.size()), wide.data(), n);

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No verb and no application: the shell picks the default handler for the URL's kind.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return fail("cannot open " + url + ": error " + std::to_string(GetLastError()));
  return {};
}

}  // namespace webshell::win32
