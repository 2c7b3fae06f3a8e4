#pragma once
// What the entry point takes from the platform: its arguments and its backend.
#include <memory>
#include <string>
#include <vector>

#include "webshell/backend.h"

namespace tavrin {

// The process's arguments as UTF-8, the program path first.
std::vector<std::string> process_arguments(int argc, char** argv);

std::unique_ptr<webshell::Backend> make_platform_backend();

}  // namespace tavrin
