#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "webshell/system_random.h"

namespace webshell {

Result<void> system_random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // The kernel's generator; it blocks only until the pool is first seeded.
    ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(std::string("getrandom failed: ") + std::strerror(errno));
    filled += std::size_t(n);
  }
  return {};
}

}  // namespace webshell
