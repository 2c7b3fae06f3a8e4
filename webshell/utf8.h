#pragma once
#include <string>
#include <string_view>

namespace webshell {

// The bytes as UTF-8 text, every ill-formed sequence replaced by U+FFFD (one per maximal
// ill-formed subpart, as the WHATWG decoder does).
std::string utf8_lossy(std::string_view bytes);

}  // namespace webshell
