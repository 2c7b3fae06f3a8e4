/*
 * Moves text across the COM boundary, where strings are UTF-16 allocated with the COM task
 * allocator, and formats HRESULTs for error messages.
 */
#include "webshell/win32/com_win.h"

#include <cstring>

namespace webshell::win32 {

std::string take_co_string(LPWSTR text) {
  if (!text) return {};
  std::string out = to_utf8(text);
  CoTaskMemFree(text);
  return out;
}

LPWSTR co_string(std::wstring_view text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size() * sizeof(wchar_t));
  out[text.size()] = L'\0';
  return out;
}

std::string hresult_text(HRESULT hr) {
  static constexpr char HEX[] = "0123456789abcdef";
  auto value = static_cast<unsigned long>(hr);
  std::string text = "0x";
  // Eight hex digits from the top nibble down, so leading zeros stay: S_OK reads 0x00000000.
  for (int shift = 28; shift >= 0; shift -= 4) text += HEX[(value >> shift) & 0xF];
  return text;
}

}  // namespace webshell::win32
