/*
 * Implements the helpers the desktop tests share: applications on the Win32 backend built under a
 * fresh identifier, pumping this thread's messages until a condition holds, finding a process's
 * native windows, and this test program started again as a child that runs one test. Every
 * application is wrapped in a DesktopApp, whose destructor runs the core's exit clean-up, removes
 * autostart entries and destroys this process's windows of the three shell classes. ChildTest
 * passes its instruction through an environment variable that is set only around CreateProcessW,
 * and child_setting reads it back in the child.
 */
#include "desktop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "context/default_window_icon.h"
#include "shell/constants.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "test_app.h"
#include "webshell/paths.h"
#include "webshell/win32/text_win.h"
#include "webshell/win32/webview_host.h"
#include "webshell/win32/window_classes_win.h"

namespace desktop_test {

using namespace webshell::win32;

// `done` is checked before any wait, so one that already holds returns true without dispatching
// anything; the time left is recomputed each round, so false comes at the first check after the
// limit has passed.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    // Wakes on any message, and now and then for conditions that change elsewhere.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min<long long>(left.count(), 50)), QS_ALLINPUT);
    MSG message;
    // The whole queue is drained each round, not one message, so a burst of input is not held back
    // 50 ms per message.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

std::string unique_identifier() {
  // The process ID and test name repeat within one test, so this counter keeps several identifiers
  // of one test apart: the second call in test "Runs" of process 32 gives
  // "test.desktop.Runs.32.2".
  static int counter = 0;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, and the name "test" is used.
  std::string name = test ? test->name() : "test";
  std::string identifier =
      "test.desktop." + name + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++counter);
  // Wine gives this program the same process ID in every run: a run that was killed left
  // the settings folder of this identifier (its markers, its window state).
  std::error_code ignored;
  std::filesystem::remove_all(roaming_folder(identifier), ignored);
  return identifier;
}

namespace {

// The identifier, the names and the window icon of this program's own resources.
webshell::AppContext desktop_context(const std::string& identifier) {
  // Starts from the shared test context and overrides only the identifier and the window icon.
  webshell::AppContext context = tavrin::testing::test_context();
  context.config.identifier = identifier;
  context.default_window_icon = tavrin::load_default_window_icon();
  return context;
}

std::unique_ptr<DesktopApp> build(webshell::Builder& builder, const std::string& identifier,
                                  webshell::win32::WebViewHostFactory web_views = {}) {
  auto app = builder.build(desktop_context(identifier), webshell::win32::make_backend(std::move(web_views)));
  // A failed build throws with the builder's message, so the test fails with that reason instead
  // of using an empty result.
  if (!app) throw std::runtime_error(app.error().message);
  return std::make_unique<DesktopApp>(*app);
}

}  // namespace

DesktopApp::~DesktopApp() {
  // Only windows owned by this process are destroyed below, so a client running as a child process
  // keeps its windows.
  app_.core().exit_cleanup();
  forget_autostart();
  for (const wchar_t* window_class : {WINDOW_CLASS, TRAY_WINDOW_CLASS, LOOP_WINDOW_CLASS})
    for (HWND window : windows_of(window_class, GetCurrentProcessId())) DestroyWindow(window);
}

std::unique_ptr<DesktopApp> make_app(const std::string& identifier,
                                     std::vector<std::unique_ptr<webshell::Plugin>> plugins, webshell::SetupFn setup) {
  webshell::Builder builder;
  // Plugins are moved into the builder; the setup step is added only when one was given.
  for (auto& plugin : plugins) builder.plugin(std::move(plugin));
  builder.asset_origin(std::string(tavrin::ASSET_SCHEME), std::string(tavrin::ASSET_HOST));
  if (setup) builder.setup(std::move(setup));
  return build(builder, identifier);
}

std::unique_ptr<DesktopApp> make_client(const std::string& identifier, webshell::win32::WebViewHostFactory web_views) {
  webshell::Builder builder;
  tavrin::register_facilities(builder);
  builder.asset_origin(std::string(tavrin::ASSET_SCHEME), std::string(tavrin::ASSET_HOST));
  builder.setup([](webshell::App& app) { return tavrin::setup_app(app, false); });
  return build(builder, identifier, std::move(web_views));
}

void forget_autostart() {
  const std::wstring name = to_wide(std::string(tavrin::PRODUCT_NAME));
  // Both hives and both keys are tried; an absent value just makes the deletion fail, which is
  // ignored, so calling this twice (as Client's SetUp and TearDown do) is harmless.
  for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
    for (const wchar_t* key : {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                               L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run"})
      RegDeleteKeyValueW(hive, key, name.c_str());
}

std::vector<HWND> windows_of(const wchar_t* window_class, DWORD process) {
  std::vector<HWND> out;
  // With no parent, FindWindowExW walks top-level windows from the previous match, so only
  // top-level windows of the class are found.
  for (HWND window = FindWindowExW(nullptr, nullptr, window_class, nullptr); window;
       window = FindWindowExW(nullptr, window, window_class, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process) out.push_back(window);
  }
  return out;
}

HWND find_window(const wchar_t* window_class, const std::string& title, DWORD process) {
  const std::wstring wanted = to_wide(title);
  for (HWND window : windows_of(window_class, process)) {
    wchar_t text[256] = {};
    // Titles longer than 255 characters are cut here, so they never equal a longer wanted title.
    GetWindowTextW(window, text, 256);
    if (wanted == text) return window;
  }
  return nullptr;
}

HWND open_menu(DWORD process) {
  // "#32768" is the system class of popup menus; the first visible one is taken.
  for (HWND menu : windows_of(L"#32768", process))
    if (IsWindowVisible(menu)) return menu;
  return nullptr;
}

RECT window_rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

RECT client_rect(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

std::filesystem::path roaming_folder(const std::string& identifier) {
  return *webshell::roaming_data_dir() / identifier;
}

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

DWORD run_command(const std::wstring& command_line, std::chrono::milliseconds limit) {
  // CreateProcessW may write into its command-line buffer, so it gets a copy.
  std::wstring command = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return DWORD(-1);
  CloseHandle(process.hThread);
  DWORD code = DWORD(-1);
  // A command still running after `limit` is left running and -1 is returned.
  if (WaitForSingleObject(process.hProcess, DWORD(limit.count())) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return code;
}

ChildTest::ChildTest(const std::string& test, const wchar_t* variable, const std::wstring& value) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // The path is quoted so a folder with spaces still runs; the filter makes the child run only
  // `test`.
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=" + to_wide(test);
  // The child inherits this process's environment, so the variable is set just for the launch and
  // removed right after, keeping it from this process and later children.
  SetEnvironmentVariableW(variable, value.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(variable, nullptr);
  // On failure `process_` stays null: started() is false and the destructor does nothing.
  if (!started) return;
  CloseHandle(process.hThread);
  process_ = process.hProcess;
  id_ = process.dwProcessId;
}

ChildTest::~ChildTest() {
  if (!process_) return;
  // A child still running is ended with code 99.
  if (running()) TerminateProcess(process_, 99);
  CloseHandle(process_);
}

DWORD ChildTest::exit_code(std::chrono::milliseconds limit) {
  // Messages of this thread keep being dispatched while waiting, so this process's own windows
  // stay answered.
  if (!pump_until([&] { return !running(); }, limit)) return DWORD(-1);
  DWORD code = DWORD(-1);
  GetExitCodeProcess(process_, &code);
  return code;
}

std::optional<std::wstring> child_setting(const wchar_t* variable) {
  const DWORD size = GetEnvironmentVariableW(variable, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  // The first call counts the terminating null and the second does not: for the value "1", size is
  // 2 and the string is cut to 1 character.
  value.resize(GetEnvironmentVariableW(variable, value.data(), size));
  return value;
}

LONG width_of(const RECT& r) { return r.right - r.left; }
LONG height_of(const RECT& r) { return r.bottom - r.top; }
bool visible(HWND window) { return IsWindowVisible(window) && !IsIconic(window); }

void InProcessClient::SetUp() {
  identifier_ = unique_identifier();
  app_ = make_client(identifier_);
  ASSERT_TRUE((*app_)->core().ready());
  main_ = find_window(WINDOW_CLASS, std::string(tavrin::MAIN_WINDOW_TITLE));
  // The companion window, titled "Pemo", must exist beside the main window.
  buddy_ = find_window(WINDOW_CLASS, "Pemo");
  ASSERT_TRUE(main_);
  ASSERT_TRUE(buddy_);
  ASSERT_TRUE(pump_until([&] { return visible(main_) && visible(buddy_); }));
}

void InProcessClient::TearDown() {
  // The application's destructor runs before its settings folder is removed.
  app_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(roaming_folder(identifier_), ignored);
}

}  // namespace desktop_test
