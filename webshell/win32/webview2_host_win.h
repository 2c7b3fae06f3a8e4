#pragma once
// The WebView2 web view that fills each window of the Win32 backend.
#include "webshell/win32/webview_host.h"

namespace webshell::win32 {

// The factory the program hands to make_backend: one WebView2 controller and web view per
// window, all in one environment that the factory holds.
WebViewHostFactory webview2_host_factory();

}  // namespace webshell::win32
