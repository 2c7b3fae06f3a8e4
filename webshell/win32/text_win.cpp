/*
 * Converts between UTF-8 and UTF-16 with two calls in each direction: one sizes the output, the
 * other fills a buffer of exactly that size.
 */
#include "webshell/win32/text_win.h"

#include <windows.h>

namespace webshell::win32 {

std::wstring to_wide(std::string_view utf8) {
  // Returns early because a zero input length makes both conversion calls fail and return 0.
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace webshell::win32
