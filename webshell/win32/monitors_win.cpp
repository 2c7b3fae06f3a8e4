// Monitors on Win32. The process is per-monitor DPI aware (the backend says so before its
// first window), so rectangles are physical pixels and each monitor has its own scale.
#include "webshell/win32/monitors_win.h"

#include <shellscalingapi.h>

#include "webshell/win32/text_win.h"

namespace webshell::win32 {
namespace {

PhysicalPosition top_left(const RECT& r) { return {r.left, r.top}; }
PhysicalSize extent(const RECT& r) { return {std::uint32_t(r.right - r.left), std::uint32_t(r.bottom - r.top)}; }

}  // namespace

double monitor_scale(HMONITOR monitor) {
  UINT dpi_x = 0, dpi_y = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) return 1.0;
  return dpi_x / 96.0;
}

Monitor describe_monitor(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  Monitor out;
  if (!GetMonitorInfoW(monitor, &info)) return out;
  out.name = to_utf8(info.szDevice);
  out.position = top_left(info.rcMonitor);
  out.size = extent(info.rcMonitor);
  out.scale_factor = monitor_scale(monitor);
  out.work_area_position = top_left(info.rcWork);
  out.work_area_size = extent(info.rcWork);
  return out;
}

std::vector<Monitor> list_monitors() {
  std::vector<Monitor> out;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<Monitor>*>(list)->push_back(describe_monitor(monitor));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

std::optional<Monitor> primary_monitor() {
  // The primary monitor holds the origin of the desktop.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
  if (!monitor) return std::nullopt;
  return describe_monitor(monitor);
}

}  // namespace webshell::win32
