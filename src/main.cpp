// Entry point of the Tavrin desktop client.
#include <string>
#include <vector>

#include "shell/startup.h"
#include "webshell/gtk/gtk_backend.h"

int main(int argc, char** argv) {
  return tavrin::run_client(std::vector<std::string>(argv, argv + argc), webshell::gtk::make_backend());
}
