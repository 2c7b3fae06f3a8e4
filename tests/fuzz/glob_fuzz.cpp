// Label globs: the input up to its first NUL is a pattern, the rest a label. A pattern
// without special characters matches exactly itself.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "webshell/web/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto nul = text.find('\0');
  const std::string_view pattern_text = text.substr(0, nul);
  auto pattern = webshell::GlobPattern::compile(pattern_text);
  if (!pattern) return 0;
  const std::string_view label = nul == std::string_view::npos ? pattern_text : text.substr(nul + 1);
  const bool matched = pattern->matches(label);
  if (pattern_text.find_first_of("?*[") == std::string_view::npos) FUZZ_CHECK(matched == (label == pattern_text));
  return 0;
}
