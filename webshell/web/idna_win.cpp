#include <windows.h>

#include <string>

#include "webshell/web/idna.h"

namespace webshell {
namespace {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

}  // namespace

std::optional<std::string> platform_domain_to_ascii(std::string_view utf8_domain) {
  // Given a length, the conversion may still stop at a NUL, as C text does: such a name is
  // refused rather than cut short.
  if (utf8_domain.find('\0') != std::string_view::npos) return std::nullopt;
  std::wstring wide = widen(utf8_domain);
  if (wide.empty()) return std::nullopt;
  int n = IdnToAscii(IDN_ALLOW_UNASSIGNED, wide.c_str(), int(wide.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring ascii(std::size_t(n), L'\0');
  n = IdnToAscii(IDN_ALLOW_UNASSIGNED, wide.c_str(), int(wide.size()), ascii.data(), n);
  if (n <= 0) return std::nullopt;
  ascii.resize(std::size_t(n));
  std::string out;
  out.reserve(ascii.size());
  for (wchar_t c : ascii) {
    if (c > 0x7F) return std::nullopt;
    // The platform keeps ASCII letters as written; hosts are compared in lower case.
    out.push_back(char(c >= L'A' && c <= L'Z' ? c + 32 : c));
  }
  return out;
}

}  // namespace webshell
