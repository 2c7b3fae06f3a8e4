#pragma once
// The classes of the Win32 backend's own windows, by which tests and tools find them.

namespace webshell::win32 {

inline constexpr wchar_t LOOP_WINDOW_CLASS[] = L"webshell.loop";      // the event loop's hidden window
inline constexpr wchar_t WINDOW_CLASS[] = L"webshell.window";         // windows with a web view
inline constexpr wchar_t TRAY_WINDOW_CLASS[] = L"webshell.tray";      // takes a tray icon's messages

}  // namespace webshell::win32
