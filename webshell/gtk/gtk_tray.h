#pragma once
#include <memory>

#include "webshell/tray.h"

namespace webshell::gtk {

// A notification-area icon through the XEmbed system tray, with a GTK menu.
Result<std::unique_ptr<TrayBackend>> create_tray(TrayCore& core);

}  // namespace webshell::gtk
