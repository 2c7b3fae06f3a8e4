#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "webshell/fail_fast.h"

namespace webshell {

void fail_fast(std::string_view message) {
  std::string line(message);
  line += '\n';
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  // Like a fast-fail on Windows: no handlers, no clean-up, an abnormal status.
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace webshell
