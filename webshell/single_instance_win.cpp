// Single instance on Windows: a named mutex marks the running instance, and a hidden
// message window of its own class and title receives the later launch's WM_COPYDATA.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "webshell/app.h"
#include "webshell/single_instance.h"

namespace webshell {
namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text, std::size_t length) {
  return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

struct WideNames {
  std::wstring mutex;
  std::wstring window_class;
  std::wstring window_title;
};

WideNames wide_names(std::string_view identifier) {
  auto names = single_instance_names(identifier);
  return {wide(names.guard), wide(names.endpoint), wide(names.title)};
}

// The window's user data: the application and the callback, owned by the window from
// WM_CREATE to WM_DESTROY.
struct InstanceRecord {
  AppCore* core;
  SecondInstanceCallback callback;
  bool* adopted;  // tells the creator that WM_CREATE took the record over
};

LRESULT CALLBACK on_instance_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      auto* record = static_cast<InstanceRecord*>(create->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
      if (record && record->adopted) *record->adopted = true;
      return 0;
    }
    case WM_DESTROY: {
      auto* record = reinterpret_cast<InstanceRecord*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      delete record;
      return 0;
    }
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (!data) return TRUE;
      std::string_view payload;
      if (data->lpData) payload = std::string_view(static_cast<const char*>(data->lpData), data->cbData);
      auto decoded = decode_second_instance_payload(data->dwData, payload);
      if (!decoded) return TRUE;
      auto* record = reinterpret_cast<InstanceRecord*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (record && record->callback) {
        // A copy: the callback may end the application and with it this record.
        SecondInstanceCallback callback = record->callback;
        callback(record->core->handle(), std::move(decoded->args), std::move(decoded->cwd));
      }
      return TRUE;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// Held in the application's resource table; the exit clean-up drops it.
struct InstanceResource {
  HANDLE mutex = nullptr;
  HWND window = nullptr;

  InstanceResource(HANDLE m, HWND w) : mutex(m), window(w) {}
  InstanceResource(const InstanceResource&) = delete;
  InstanceResource& operator=(const InstanceResource&) = delete;
  ~InstanceResource() {
    if (mutex) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
    if (window) DestroyWindow(window);
  }
};

std::string current_dir() {
  DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring buffer(needed, L'\0');
  DWORD written = GetCurrentDirectoryW(needed, buffer.data());
  if (written == 0 || written >= needed) return {};
  return narrow(buffer.data(), written);
}

std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(argv[i], wcslen(argv[i])));
  LocalFree(argv);
  return args;
}

}  // namespace

bool hand_over_to_running_instance(std::string_view identifier) {
  const auto names = wide_names(identifier);
  for (int attempt = 0; attempt < SECOND_INSTANCE_TRIES; ++attempt) {
    HWND window = FindWindowW(names.window_class.c_str(), names.window_title.c_str());
    if (!window) {
      Sleep(DWORD(SECOND_INSTANCE_RETRY_DELAY.count()));
      continue;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Lets the running instance bring its window to the front.
    if (pid != 0) AllowSetForegroundWindow(pid);
    std::string payload = encode_second_instance_payload(current_dir(), own_arguments());
    COPYDATASTRUCT data{};
    data.dwData = ULONG_PTR(SECOND_INSTANCE_DATA_ID);
    data.cbData = DWORD(payload.size());
    data.lpData = payload.data();
    SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                        SECOND_INSTANCE_TIMEOUT_MS, nullptr);
    return true;
  }
  return false;
}

Result<void> claim_single_instance(App& app, SecondInstanceCallback callback) {
  const std::string& identifier = app.context().config.identifier;
  const auto names = wide_names(identifier);

  HANDLE mutex = CreateMutexW(nullptr, TRUE, names.mutex.c_str());
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    (void)hand_over_to_running_instance(identifier);
    app.core().exit_cleanup();
    std::fflush(nullptr);
    std::_Exit(0);
  }

  // The first instance, also when the mutex could not be created for another reason.
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(WNDCLASSEXW);
  window_class.lpfnWndProc = on_instance_message;
  window_class.hInstance = module;
  window_class.lpszClassName = names.window_class.c_str();
  RegisterClassExW(&window_class);

  bool adopted = false;
  auto* record = new InstanceRecord{&app.core(), std::move(callback), &adopted};
  HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW,
                                names.window_class.c_str(), names.window_title.c_str(), 0, 0, 0, 0, 0,
                                nullptr, nullptr, module, record);
  if (!adopted) delete record;           // creation failed before the window took it
  else if (window) record->adopted = nullptr;  // the window owns it until WM_DESTROY
  if (window) SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(WS_POPUP | WS_VISIBLE));

  app.resources().add(std::make_shared<InstanceResource>(mutex, window));
  return {};
}

}  // namespace webshell
