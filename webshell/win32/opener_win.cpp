/*
 * Opens a URL with the shell's default handler. The URL must be well-formed UTF-8, and its quotes
 * and blanks are percent-encoded so that the handler gets it as one argument.
 */
#include "webshell/win32/opener_win.h"

#include <windows.h>
#include <shellapi.h>

#include "webshell/win32/text_win.h"

namespace webshell::win32 {

std::string shell_argument_form(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c == '"') out += "%22";
    else if (c == ' ') out += "%20";
    else out += c;
  }
  return out;
}

Result<void> shell_open_url(const std::string& url) {
  // With MB_ERR_INVALID_CHARS, this counting call returns 0 for ill-formed bytes, and also for an
  // empty URL.
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), int(url.size()), nullptr, 0) <= 0)
    return fail("cannot open " + url + ": not UTF-8");
  const std::wstring file = to_wide(shell_argument_form(url));

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No verb and no application: the shell picks the default handler for the URL's kind.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return fail("cannot open " + url + ": error " + std::to_string(GetLastError()));
  return {};
}

}  // namespace webshell::win32
