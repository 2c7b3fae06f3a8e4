// Regular expressions: the input up to its first line break is a pattern, the rest a text
// to test it on. Compiling and testing end without fault, in one pass.
#include <cstdint>
#include <string_view>

#include "webshell/web/regexp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto line_break = text.find('\n');
  auto regexp = webshell::Regexp::compile(text.substr(0, line_break));
  if (regexp && line_break != std::string_view::npos) (void)regexp->test(text.substr(line_break + 1));
  return 0;
}
