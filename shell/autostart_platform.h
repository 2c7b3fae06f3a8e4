#pragma once
// The platform side of autostart: where the running program is, and where its entry lives.
#include <memory>
#include <string>

#include "shell/autostart.h"

namespace tavrin {

// The running executable's full path: on Windows as text (what is not valid Unicode becomes
// U+FFFD), on Linux its bytes, UTF-8 or not.
webshell::Result<std::string> current_executable_path();

// The Run key values on Windows; the XDG autostart desktop entry on Linux.
std::unique_ptr<AutostartStore> platform_autostart_store(const AutostartEntry& entry);

}  // namespace tavrin
