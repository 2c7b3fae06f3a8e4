#pragma once
#include <memory>

#include "webshell/tray.h"

namespace webshell::gtk {

// A tray icon with its menu: a StatusNotifierItem while the desktop has a watcher on the
// session bus, the XEmbed status icon otherwise.
Result<std::unique_ptr<TrayBackend>> create_tray(TrayCore& core);

}  // namespace webshell::gtk
