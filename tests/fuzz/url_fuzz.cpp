// The URL parser: any text parses or is refused without fault, and a parsed URL's
// serialisation parses again to itself.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "webshell/web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto url = webshell::Url::parse(text);
  if (!url) return 0;
  auto again = webshell::Url::parse(url->href());
  FUZZ_CHECK(again && again->href() == url->href());
  return 0;
}
