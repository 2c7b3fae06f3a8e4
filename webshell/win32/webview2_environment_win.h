#pragma once
// The web view environment: one per process, created by the first window and shared by
// every later one (the runtime refuses a second one with other options).
#include <filesystem>
#include <functional>
#include <string_view>

#include "webshell/result.h"
#include "webshell/win32/com_win.h"
#include "webshell/win32/webview2_abi.h"

namespace webshell::win32 {

// The browser arguments every web view of the shell starts with, in this order.
inline constexpr std::wstring_view DEFAULT_BROWSER_ARGS =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
inline constexpr std::wstring_view AUTOPLAY_BROWSER_ARG = L"--autoplay-policy=no-user-gesture-required";
// The oldest runtime the shell is written for.
inline constexpr std::wstring_view TARGET_BROWSER_VERSION = L"86.0.616.0";
inline constexpr HRESULT RUNTIME_NOT_FOUND = HRESULT(0x80070002);  // ERROR_FILE_NOT_FOUND
// What the user is told when no runtime is installed.
inline constexpr std::wstring_view MISSING_RUNTIME_TEXT =
    L"Could not find the WebView2 Runtime. Install the Microsoft Edge WebView2 Runtime, then start the "
    L"program again.";
// What the user is told when the runtime's browser process keeps dying, before the program ends.
inline constexpr std::wstring_view RUNTIME_FAILED_TEXT =
    L"The WebView2 Runtime stopped working again. The program will close; start it again, and if this "
    L"keeps happening, repair or reinstall the Microsoft Edge WebView2 Runtime.";

// A modal error dialog about the runtime, titled `app_name`.
void show_runtime_error(std::wstring_view app_name, std::wstring_view text);

// The options object handed to the runtime: the shell's browser arguments and target
// version, nothing else set.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

// The one environment the web views of a process share. The owner lets it go with its
// last web view, before the loop's thread leaves COM.
class SharedEnvironment {
 public:
  // Created on first use in `user_data_folder` (made when missing). When no runtime is
  // found, shows the missing-runtime dialog titled `app_name` and fails. Runs the message
  // loop until the runtime answers.
  Result<ComPtr<ICoreWebView2Environment>> get(const std::filesystem::path& user_data_folder,
                                               std::wstring_view app_name);
  // Lets go of it (its browser process died); the next get makes a new one.
  void reset() { environment_.Reset(); }

 private:
  ComPtr<ICoreWebView2Environment> environment_;
};

// Dispatches the thread's messages until `done` says so; fails, and leaves the quit
// request for the outer loop, when the loop is asked to end meanwhile.
Result<void> pump_messages_until(const std::function<bool()>& done);

}  // namespace webshell::win32
