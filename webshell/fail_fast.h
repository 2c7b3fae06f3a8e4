#pragma once
#include <string_view>

namespace webshell {

// Writes the message to standard error and ends the process at once: no exit steps run.
[[noreturn]] void fail_fast(std::string_view message);

}  // namespace webshell
