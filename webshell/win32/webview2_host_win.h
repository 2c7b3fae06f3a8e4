#pragma once
// The WebView2 web view that fills each window of the Win32 backend.
#include <chrono>
#include <functional>

#include "webshell/win32/webview_host.h"

namespace webshell::win32 {

// Where the host reads the time: the steady clock, unless a test stands in for it.
using WebViewClock = std::function<std::chrono::steady_clock::time_point()>;

// A browser process that dies again this soon after the last restart is not restarted.
inline constexpr std::chrono::minutes BROWSER_RESTART_INTERVAL{1};

// The factory the program hands to make_backend: one WebView2 controller and web view per
// window, all in one environment that the factory holds.
WebViewHostFactory webview2_host_factory(WebViewClock clock = std::chrono::steady_clock::now);

}  // namespace webshell::win32
