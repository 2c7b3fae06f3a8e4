#pragma once
// The program's entry: command-line scan, facilities, context, build and run.
#include <memory>
#include <string>
#include <vector>

#include "webshell/app.h"

namespace tavrin {

// True when an argument, the program path included, is exactly "--hidden".
bool scan_hidden(const std::vector<std::string>& args);

// The four facilities in their fixed order: single-instance, window-state, opener, autostart.
void register_facilities(webshell::Builder& builder);

// Builds the application context on a start-up thread with an 8 MiB stack and waits for it.
webshell::AppContext build_context_on_startup_thread();

// Runs the client on the given platform; returns the exit code of the exit path.
int run_client(const std::vector<std::string>& args, std::unique_ptr<webshell::Backend> backend);

}  // namespace tavrin
