/*
 * Fills the whole buffer from the system-preferred generator through BCryptGenRandom, in chunks no
 * larger than a ULONG can count, and fails on the first negative NTSTATUS.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <string>

#include "webshell/system_random.h"

namespace webshell {

Result<void> system_random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ULONG chunk = ULONG(std::min<std::size_t>(out.size() - filled, ULONG_MAX));
    NTSTATUS status = BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) return fail("BCryptGenRandom failed: " + std::to_string(long(status)));
    filled += chunk;
  }
  return {};
}

}  // namespace webshell
