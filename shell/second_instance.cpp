/*
 * Answers a later launch by bringing the main window to the front.
 */
#include "shell/second_instance.h"

#include "shell/main_window.h"

namespace tavrin {

void on_second_instance(const webshell::App& app, std::vector<std::string> /*args*/, std::string /*cwd*/) {
  show_main(app);
}

}  // namespace tavrin
