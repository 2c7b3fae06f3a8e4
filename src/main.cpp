// Entry point of the Tavrin desktop client.
#include <string>
#include <vector>

#include "shell/startup.h"
#include "webshell/fail_fast.h"
#include "webshell/gtk/gtk_backend.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  auto backend = webshell::gtk::make_backend(argc, argv);
  if (!backend) webshell::fail_fast("error while running Tavrin: " + backend.error().describe());
  return tavrin::run_client(args, std::move(*backend));
}
