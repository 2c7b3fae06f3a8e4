#pragma once
#include <string>
#include <string_view>

namespace webshell {

// The bytes as UTF-8 text, every ill-formed sequence replaced by U+FFFD (one per maximal
// ill-formed subpart, as the WHATWG decoder does).
std::string utf8_lossy(std::string_view bytes);

// The code points of the bytes, ill-formed UTF-8 read as U+FFFD.
std::u32string utf8_code_points(std::string_view bytes);

// The code points of the bytes, each byte of an ill-formed sequence kept as a value of its
// own, RAW_BYTE_BASE + the byte, above every code point: two different byte strings never
// read the same, and a raw byte never equals U+FFFD.
inline constexpr char32_t RAW_BYTE_BASE = 0x110000;
std::u32string utf8_code_points_exact(std::string_view bytes);
void append_utf8(std::string& out, char32_t code_point);
std::string utf8_encode(std::u32string_view code_points);

}  // namespace webshell
