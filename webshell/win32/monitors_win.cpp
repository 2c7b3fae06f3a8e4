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

std::optional<Monitor> describe_monitor(HMONITOR monitor, MonitorInfoQuery query) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!query(monitor, &info)) return std::nullopt;
  Monitor out;
  out.name = to_utf8(info.szDevice);
  out.position = top_left(info.rcMonitor);
  out.size = extent(info.rcMonitor);
  out.scale_factor = monitor_scale(monitor);
  out.work_area_position = top_left(info.rcWork);
  out.work_area_size = extent(info.rcWork);
  return out;
}

std::vector<Monitor> list_monitors(MonitorInfoQuery query) {
  struct Listing {
    MonitorInfoQuery query;
    std::vector<Monitor> monitors;
  } listing{query, {}};
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM param) -> BOOL {
        auto* listing = reinterpret_cast<Listing*>(param);
        if (auto described = describe_monitor(monitor, listing->query)) listing->monitors.push_back(*described);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&listing));
  return listing.monitors;
}

std::optional<Monitor> primary_monitor(MonitorInfoQuery query) {
  // The primary monitor holds the origin of the desktop.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
  if (!monitor) return std::nullopt;
  return describe_monitor(monitor, query);
}

}  // namespace webshell::win32
