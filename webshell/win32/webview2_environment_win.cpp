/*
 * Finds the WebView2 runtime, loads its library from the runtime's own folder, and asks it for an
 * environment built from an options object holding the shell's browser arguments and target
 * version. The runtime answers asynchronously. Creation waits by pumping the thread's messages
 * until the completion handler has filled a shared outcome. SharedEnvironment keeps the first
 * environment that succeeds, so later windows reuse it without asking the runtime again. Failures
 * are not kept. Errors the user must see go to a task dialog, with a message box as the fallback.
 */
#include "webshell/win32/webview2_environment_win.h"

#include <commctrl.h>

#include <memory>
#include <system_error>

#include "webshell/win32/webview2_runtime_win.h"

namespace webshell::win32 {
namespace {

// The runtime asks it for newer option interfaces too, and falls back when refused.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return get(arguments_, value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { return put(arguments_, value); }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return get(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return put(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return get(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return put(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  static HRESULT get(const std::wstring& field, LPWSTR* value) {
    if (!value) return E_POINTER;
    *value = co_string(field);
    // A null copy from co_string is reported as out of memory rather than as success.
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT put(std::wstring& field, LPCWSTR value) {
    // A null value clears the field, so a later get returns an empty string rather than failing.
    field = value ? value : L"";
    return S_OK;
  }

  // Both default arguments joined by one space; a put replaces the whole string, defaults
  // included.
  std::wstring arguments_ = std::wstring(DEFAULT_BROWSER_ARGS) + L" " + std::wstring(AUTOPLAY_BROWSER_ARG);
  std::wstring language_;
  std::wstring target_version_{TARGET_BROWSER_VERSION};
  BOOL single_sign_on_ = FALSE;
};

}  // namespace

// A modal task dialog, or a message box where the common controls have none.
void show_runtime_error(std::wstring_view app_name, std::wstring_view message) {
  std::wstring title(app_name);
  std::wstring text(message);
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // TaskDialogIndirect is looked up at run time, so the program still starts with a comctl32 that
  // lacks it.
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  auto task_dialog =
      comctl ? reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")))
             : nullptr;
  if (task_dialog) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    // When the dialog cannot be shown, control falls through to the message box, so the error is
    // never silently lost.
    if (SUCCEEDED(task_dialog(&config, nullptr, nullptr, nullptr))) return;
  }
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

namespace {

Result<ComPtr<ICoreWebView2Environment>> create_environment(const std::filesystem::path& user_data_folder,
                                                            std::wstring_view app_name) {
  auto runtime = find_webview2_runtime();
  if (!runtime) {
    show_runtime_error(app_name, MISSING_RUNTIME_TEXT);
    return fail("could not find the WebView2 Runtime (" + hresult_text(RUNTIME_NOT_FOUND) + ")");
  }
  std::error_code ec;
  // create_directories succeeds when the folder already exists; only a real failure sets ec.
  std::filesystem::create_directories(user_data_folder, ec);
  if (ec) return fail("cannot create the web view's data folder: " + ec.message());

  // Web views live in the loop thread's single-threaded apartment, which the loop opens.
  // What the runtime needs is looked for in its own folder, never in the current one.
  HMODULE dll = LoadLibraryExW(runtime->dll.c_str(), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!dll) return fail("cannot load the WebView2 Runtime (" + hresult_text(HRESULT_FROM_WIN32(GetLastError())) + ")");
  auto create = reinterpret_cast<CreateWebViewEnvironmentWithOptionsInternalFn>(
      reinterpret_cast<void*>(GetProcAddress(dll, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!create) return fail("the WebView2 Runtime has no environment entry point");

  // Shared with the handler, which keeps it alive should the runtime answer after we stopped waiting.
  struct Outcome {
    bool answered = false;
    HRESULT error = E_FAIL;
    ComPtr<ICoreWebView2Environment> environment;
  };
  auto outcome = std::make_shared<Outcome>();
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [outcome](HRESULT error, ICoreWebView2Environment* result) {
        outcome->answered = true;
        outcome->error = error;
        outcome->environment = result;
        return S_OK;
      });
  auto options = make_environment_options();
  // Only the start of the request is checked here; the runtime's result arrives later through
  // handler.
  HRESULT started = create(true, int(runtime->type), user_data_folder.c_str(), options.Get(), handler.Get());
  if (FAILED(started)) return fail("cannot create the web view environment (" + hresult_text(started) + ")");
  // When a quit arrives during the wait, that error is returned and the outcome is left for the
  // handler to fill.
  if (auto waited = pump_messages_until([&] { return outcome->answered; }); !waited)
    return std::unexpected(waited.error());
  // A success code with a null environment is reported as E_POINTER, so the message still carries
  // a code.
  if (FAILED(outcome->error) || !outcome->environment)
    return fail("cannot create the web view environment (" +
                hresult_text(FAILED(outcome->error) ? outcome->error : E_POINTER) + ")");
  return outcome->environment;
}

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
  return adopt<ICoreWebView2EnvironmentOptions>(new EnvironmentOptions());
}

Result<ComPtr<ICoreWebView2Environment>> SharedEnvironment::get(const std::filesystem::path& user_data_folder,
                                                                std::wstring_view app_name) {
  // Only a success is stored, so after a failure the next get tries again and shows the
  // missing-runtime dialog again if the runtime is still absent.
  if (environment_) return environment_;
  auto created = create_environment(user_data_folder, app_name);
  if (created) environment_ = *created;
  return created;
}

Result<void> pump_messages_until(const std::function<bool()>& done) {
  while (!done()) {
    MSG message;
    // GetMessageW blocks, returns 0 for WM_QUIT and -1 on error, so done is checked again only
    // after each dispatched message.
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return fail("the message loop failed");
    if (got == 0) {
      // The quit is posted again with its exit code so the outer loop, which this wait swallowed
      // it from, still ends.
      PostQuitMessage(int(message.wParam));
      return fail("the event loop is ending");
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return {};
}

}  // namespace webshell::win32
