#include <windows.h>
#include <intrin.h>

#include <cstdio>
#include <string>

#include "webshell/fail_fast.h"

namespace webshell {

void fail_fast(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  __fastfail(FAST_FAIL_FATAL_APP_EXIT);
}

}  // namespace webshell
