// Prints the page script as the main window receives it; the page tests load it from here.
#include <cstdio>
#include <string>

#include "shell/page_script.h"

int main() {
  const std::string script = tavrin::build_page_script();
  const bool ok = std::fwrite(script.data(), 1, script.size(), stdout) == script.size();
  return ok && std::fflush(stdout) == 0 ? 0 : 1;
}
