#pragma once
// Monitors as the Win32 backend reports them: physical pixels, virtual-screen coordinates.
#include <windows.h>

#include <optional>
#include <vector>

#include "webshell/geometry.h"

namespace webshell::win32 {

// The monitor's effective DPI over 96; 1.0 when it cannot be read.
double monitor_scale(HMONITOR monitor);
Monitor describe_monitor(HMONITOR monitor);
// In the order the system lists them.
std::vector<Monitor> list_monitors();
std::optional<Monitor> primary_monitor();

}  // namespace webshell::win32
