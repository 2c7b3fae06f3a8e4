#pragma once
// Random bytes from the operating system's generator, for secrets such as the invoke key.
#include <cstddef>
#include <cstdint>
#include <span>

#include "webshell/result.h"

namespace webshell {

// Fills `out` completely, or fails without a partial answer.
Result<void> system_random_bytes(std::span<std::uint8_t> out);

}  // namespace webshell
