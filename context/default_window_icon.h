#pragma once
#include <optional>

#include "webshell/icon.h"

namespace tavrin {

// The program's own application icon at the system's large-icon size, decoded to RGBA;
// nullopt when it cannot be read.
std::optional<webshell::RgbaIcon> load_default_window_icon();

}  // namespace tavrin
