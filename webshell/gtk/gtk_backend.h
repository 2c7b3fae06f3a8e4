#pragma once
// The platform on Linux: GTK 3 windows with WebKitGTK web views.
#include <memory>

#include "webshell/backend.h"

namespace webshell::gtk {

// Initialises GTK; fails when no display can be opened.
Result<std::unique_ptr<Backend>> make_backend(int& argc, char**& argv);

}  // namespace webshell::gtk
