#pragma once
// The backend's hidden windows: the event loop's and the tray icon's.
#include <windows.h>

namespace webshell::win32 {

// A never-shown top-level window of `window_class` (registered on first use, with
// `procedure`), with `owner` in its GWLP_USERDATA; null, with GetLastError set, on failure.
// Top-level rather than message-only: only top-level windows hear what Windows broadcasts,
// such as the end of the session and the task bar's re-creation.
HWND create_hidden_window(const wchar_t* window_class, WNDPROC procedure, void* owner, DWORD ex_style = 0);

}  // namespace webshell::win32
