#pragma once
// What the desktop tests share: applications on the Win32 backend, waiting for conditions
// while this thread's messages are dispatched, and finding native windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webshell/app.h"
#include "webshell/win32/webview_host.h"

namespace desktop_test {

using namespace std::chrono_literals;

// Dispatches this thread's messages until `done` holds; false when `limit` passed first. The
// limit is long, as Wine on a loaded machine may be slow, and a passing test never waits it out.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s);

// An identifier of its own for each test: its settings folder and instance objects.
std::string unique_identifier();

// An application on the Win32 backend (no web view) that leaves nothing behind: at the end
// its tray icon goes and its native windows are destroyed. (The shell's callbacks hold the
// application, so it is never freed by itself.)
class DesktopApp {
 public:
  explicit DesktopApp(webshell::App app) : app_(std::move(app)) {}
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;
  ~DesktopApp();
  webshell::App& operator*() { return app_; }
  webshell::App* operator->() { return &app_; }

 private:
  webshell::App app_;
};

// With the given facilities and setup step.
std::unique_ptr<DesktopApp> make_app(const std::string& identifier,
                                     std::vector<std::unique_ptr<webshell::Plugin>> plugins = {},
                                     webshell::SetupFn setup = {});

// The real client on the Win32 backend: its four facilities and its setup step; its
// windows' web views from `web_views`, none without.
std::unique_ptr<DesktopApp> make_client(const std::string& identifier,
                                        webshell::win32::WebViewHostFactory web_views = {});

// Removes the client's autostart entry. Wine starts what the Run keys name whenever a
// session starts (and at "wineboot --end-session"): an entry left behind would start this
// test program again.
void forget_autostart();

// The top-level window of a process (this one by default) with the class and title.
HWND find_window(const wchar_t* window_class, const std::string& title, DWORD process = GetCurrentProcessId());
// Every window of the class that belongs to the process.
std::vector<HWND> windows_of(const wchar_t* window_class, DWORD process);

// The process's popup menu that is open now; null when none is.
HWND open_menu(DWORD process = GetCurrentProcessId());

RECT window_rect(HWND window);
RECT client_rect(HWND window);

// The roaming folder of an identifier, as the application resolves it.
std::filesystem::path roaming_folder(const std::string& identifier);
std::string read_file(const std::filesystem::path& path);

// This test program started again to run one test that runs only so (it skips itself
// otherwise); `variable` set to `value` in its environment tells it what to do. Ended, if it
// still runs, when this goes.
class ChildTest {
 public:
  ChildTest(const std::string& test, const wchar_t* variable, const std::wstring& value);
  ~ChildTest();
  ChildTest(const ChildTest&) = delete;
  ChildTest& operator=(const ChildTest&) = delete;
  bool started() const { return process_ != nullptr; }
  DWORD id() const { return id_; }
  bool running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  // Its exit code once it ended; -1 when it still runs after `limit`.
  DWORD exit_code(std::chrono::milliseconds limit = 60s);

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// In a child test: the value its parent gave the variable; none when it was not started so.
std::optional<std::wstring> child_setting(const wchar_t* variable);

// Runs a command line (Windows or Unix program) and waits for it; its exit code.
DWORD run_command(const std::wstring& command_line, std::chrono::milliseconds limit = 60s);

LONG width_of(const RECT& r);
LONG height_of(const RECT& r);
// Shown and not minimised.
bool visible(HWND window);

// The real client in this process as its setup step leaves it (the loop is not run): main
// window, companion and tray icon.
class InProcessClient : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string identifier_;
  std::unique_ptr<DesktopApp> app_;
  HWND main_ = nullptr;
  HWND buddy_ = nullptr;
};

}  // namespace desktop_test
