#pragma once
// The platform on Linux: GTK 3 windows with WebKitGTK web views.
#include <memory>
#include <string>

#include "webshell/backend.h"

namespace webshell::gtk {

struct BackendOptions {
  // The user's choice of rendering mode, "hardware" or "software"; anything else lets the
  // display decide (see rendering_mode.h).
  std::string rendering;
};

// The platform on GTK; it opens the display when the first window or icon is made.
std::unique_ptr<Backend> make_backend(BackendOptions options = {});

}  // namespace webshell::gtk
