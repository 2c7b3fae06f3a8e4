#include <cstdlib>

#include "src/platform.h"
#include "webshell/gtk/gtk_backend.h"

namespace tavrin {

std::vector<std::string> process_arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::unique_ptr<webshell::Backend> make_platform_backend() {
  // TAVRIN_RENDERING=software or =hardware overrides the rendering mode the display suggests.
  const char* rendering = std::getenv("TAVRIN_RENDERING");
  return webshell::gtk::make_backend({.rendering = rendering ? rendering : ""});
}

}  // namespace tavrin
