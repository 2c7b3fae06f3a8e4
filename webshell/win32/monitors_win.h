#pragma once
// Monitors as the Win32 backend reports them: physical pixels, virtual-screen coordinates.
#include <windows.h>

#include <optional>
#include <vector>

#include "webshell/geometry.h"

namespace webshell::win32 {

// How a monitor's rectangles are read: GetMonitorInfoW, unless a test stands in for it.
using MonitorInfoQuery = BOOL(WINAPI*)(HMONITOR monitor, LPMONITORINFO info);

// The monitor's effective DPI over 96; 1.0 when it cannot be read.
double monitor_scale(HMONITOR monitor);
// None when the system cannot give the monitor's rectangles.
std::optional<Monitor> describe_monitor(HMONITOR monitor, MonitorInfoQuery query = GetMonitorInfoW);
// In the order the system lists them; a monitor that cannot be described is left out.
std::vector<Monitor> list_monitors(MonitorInfoQuery query = GetMonitorInfoW);
// None when there is no primary monitor or it cannot be described.
std::optional<Monitor> primary_monitor(MonitorInfoQuery query = GetMonitorInfoW);

}  // namespace webshell::win32
