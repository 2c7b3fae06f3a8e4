#pragma once
// The native windows of the Win32 backend, each with the web view host that fills it.
#include <memory>

#include "webshell/backend.h"
#include "webshell/win32/webview_host.h"

namespace webshell::win32 {

// Creates the native window from the attributes and, with a factory, its web view host;
// the window's events go to `core`. Shown at the end when the attributes say visible.
Result<std::unique_ptr<WindowBackend>> create_native_window(WindowCore& core, const WindowAttributes& attrs,
                                                             const WebViewHostFactory& web_views);

}  // namespace webshell::win32
