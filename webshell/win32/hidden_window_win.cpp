#include "webshell/win32/hidden_window_win.h"

namespace webshell::win32 {

HWND create_hidden_window(const wchar_t* window_class, WNDPROC procedure, void* owner, DWORD ex_style) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof(description);
  description.lpfnWndProc = procedure;
  description.hInstance = GetModuleHandleW(nullptr);
  description.lpszClassName = window_class;
  // Fails harmlessly once the class exists; a class that is truly missing fails the creation.
  RegisterClassExW(&description);
  HWND window = CreateWindowExW(ex_style, window_class, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  return window;
}

}  // namespace webshell::win32
