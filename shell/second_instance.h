#pragma once
// What the running client does when the program is launched again.
#include <string>
#include <vector>

#include "webshell/app.h"

namespace tavrin {

// Brings the main window to the front; the later launch's arguments and working
// directory carry no meaning for the client and are dropped.
void on_second_instance(const webshell::App& app, std::vector<std::string> args, std::string cwd);

}  // namespace tavrin
