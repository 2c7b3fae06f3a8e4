#pragma once
// UTF-8 on our side, UTF-16 on the Win32 side. Ill-formed input becomes U+FFFD.
#include <string>
#include <string_view>

namespace webshell::win32 {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace webshell::win32
