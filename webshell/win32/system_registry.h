#pragma once
// The machine's own registry (Windows only).
#include <memory>

#include "webshell/win32/registry.h"

namespace webshell {

std::unique_ptr<Registry> system_registry();

}  // namespace webshell
