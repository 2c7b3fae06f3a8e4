#pragma once
// The platform on Linux: GTK 3 windows with WebKitGTK web views.
#include <memory>

#include "webshell/backend.h"

namespace webshell::gtk {

// The platform on GTK; it opens the display when the first window or icon is made.
std::unique_ptr<Backend> make_backend();

}  // namespace webshell::gtk
