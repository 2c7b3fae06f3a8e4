#pragma once
// The notification-area icon of the Win32 backend, with its popup menu.
#include <memory>

#include "webshell/tray.h"

namespace webshell::win32 {

Result<std::unique_ptr<TrayBackend>> create_tray_icon(TrayCore& core);

}  // namespace webshell::win32
