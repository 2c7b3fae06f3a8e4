// URL patterns: the input up to its first line break is a constructor string, the rest an
// address to match. Compiling and matching end without fault, in bounded time.
#include <cstdint>
#include <string_view>

#include "webshell/web/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto line_break = text.find('\n');
  auto pattern = webshell::UrlPattern::parse(text.substr(0, line_break));
  if (!pattern) return 0;
  std::string_view address = line_break == std::string_view::npos ? "https://tavrinai.com/a/b?c#d" : text.substr(line_break + 1);
  if (auto url = webshell::Url::parse(address)) (void)pattern->matches(*url);
  return 0;
}
