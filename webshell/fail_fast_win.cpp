#include <windows.h>

#include <cstdio>
#include <string>

#include "webshell/fail_fast.h"

namespace webshell {
namespace {

// mingw-w64's headers do not declare the __fastfail intrinsic; this is what it expands to
// on x64: the fail code in ECX and interrupt 0x29, which the system turns into an
// immediate end with STATUS_STACK_BUFFER_OVERRUN.
[[noreturn]] inline void fast_fail(unsigned int code) {
  __asm__ __volatile__("int $0x29" : : "c"(code) : "memory");
  __builtin_unreachable();
}

}  // namespace

void fail_fast(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  fast_fail(FAST_FAIL_FATAL_APP_EXIT);
}

}  // namespace webshell
