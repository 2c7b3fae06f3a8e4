// Entry point of the Tavrin desktop client.
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/startup.h"
#include "webshell/gtk/gtk_backend.h"

int main(int argc, char** argv) {
  // TAVRIN_RENDERING=software or =hardware overrides the rendering mode the display suggests.
  const char* rendering = std::getenv("TAVRIN_RENDERING");
  return tavrin::run_client(std::vector<std::string>(argv, argv + argc),
                            webshell::gtk::make_backend({.rendering = rendering ? rendering : ""}));
}
