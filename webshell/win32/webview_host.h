#pragma once
// The seam between the Win32 backend and the web view that fills its windows. The backend
// owns the native windows, the loop and the tray; a WebViewHost, made by a factory that
// the program hands to make_backend, fills one window's client area.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "webshell/backend.h"
#include "webshell/result.h"
#include "webshell/win32/monitors_win.h"
#include "webshell/window.h"

namespace webshell {
class WindowCore;
}

namespace webshell::win32 {

// What fills a window's client area. The backend owns one per window and forwards to it.
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  virtual void set_bounds(const RECT& client_area) = 0;  // on create and on every resize
  virtual void set_visible(bool visible) = 0;             // window shown / hidden / minimised
  virtual void focus() = 0;                               // the window got the focus
  virtual void window_moved() = 0;                        // on every move and scale change
  virtual Result<void> navigate(const std::string& url) = 0;
  virtual std::string url() const = 0;
  virtual void release() = 0;  // exit clean-up: free the web view
};

// Called for each new window after the native window exists and before it is shown; an
// error fails the window's creation (create_window returns it). A transparent window
// (attrs.transparent) has no background of its own: what the host leaves unpainted shows
// the desktop. `window` is also the parent to give a dialog about this window. The host
// loads the window's start address (attrs.url) itself.
using WebViewHostFactory = std::function<Result<std::unique_ptr<WebViewHost>>(
    HWND window, WindowCore& core, const WindowAttributes& attrs)>;

// The Win32 platform; without a factory its windows have no web view (navigate records
// the URL). Monitors are read through `monitor_info`.
std::unique_ptr<Backend> make_backend(WebViewHostFactory web_views = {},
                                      MonitorInfoQuery monitor_info = GetMonitorInfoW);

// Runs `task` on the event loop's thread, after what is already queued there. Callable
// from any thread; false (and the task dropped) when no loop will run it: before the loop
// window exists and once the loop has ended. Work still queued then is dropped unrun.
bool post_to_loop(std::function<void()> task);

}  // namespace webshell::win32
