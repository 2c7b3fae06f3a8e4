// The window-state file: any text is read or refused whole without fault, and what is read
// is written and read back unchanged.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "webshell/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto cache = webshell::read_window_states(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!cache) return 0;
  auto again = webshell::read_window_states(webshell::write_window_states(*cache));
  FUZZ_CHECK(again && *again == *cache);
  return 0;
}
