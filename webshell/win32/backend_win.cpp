// The Win32 platform: the event loop and the end of the session, windows, monitors, the
// notification-area icon and the URL opener. The process is made per-monitor DPI aware
// before the first window, so sizes and places are physical pixels.
//
// Supported: one message loop on the thread that runs it, which it makes a COM
// single-threaded apartment with OLE (for drag and drop) for as long as it runs; a hidden
// top-level loop window (only top-level windows hear the end of the session) that takes
// exit requests and work posted from other threads; the end of the Windows session, which
// runs the final exit event and the clean-up and ends the process.
// Not supported: more than one running loop per process; holding up a logoff or shutdown.
#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "webshell/app.h"
#include "webshell/fail_fast.h"
#include "webshell/win32/com_win.h"
#include "webshell/win32/hidden_window_win.h"
#include "webshell/win32/monitors_win.h"
#include "webshell/win32/opener_win.h"
#include "webshell/win32/tray_win.h"
#include "webshell/win32/window_classes_win.h"
#include "webshell/win32/webview_host.h"
#include "webshell/win32/window_win.h"

namespace webshell::win32 {
namespace {

constexpr UINT LOOP_READY = WM_APP + 1;
constexpr UINT LOOP_EXIT = WM_APP + 2;  // wParam: the exit code
constexpr UINT LOOP_TASKS = WM_APP + 3;

using Tasks = std::deque<std::function<void()>>;

// The loop window of the process and the work posted to it from any thread. `window` is
// null while no loop can run the work: before the loop window exists and once the loop
// has ended.
struct Mailbox {
  std::mutex lock;
  HWND window = nullptr;
  Tasks tasks;
};

Mailbox& mailbox() {
  static Mailbox box;
  return box;
}

// Tasks are run and destroyed outside the lock: a task's destructor may post again, or
// drop the last handle to the application and close the loop window.
void run_posted_tasks() {
  Tasks tasks;
  {
    std::lock_guard lock(mailbox().lock);
    tasks.swap(mailbox().tasks);
  }
  for (auto& task : tasks) task();
}

// Opens the mailbox for `window`; work left from an earlier loop is dropped (in both, after
// the lock is released).
void open_mailbox(HWND window) {
  Tasks dropped;
  std::lock_guard lock(mailbox().lock);
  mailbox().window = window;
  dropped.swap(mailbox().tasks);
}

// From now on nothing posted for `window` would ever run: refuse it, and drop what waits.
void close_mailbox(HWND window) {
  Tasks dropped;
  std::lock_guard lock(mailbox().lock);
  if (mailbox().window != window) return;
  mailbox().window = nullptr;
  dropped.swap(mailbox().tasks);
}

class Win32Backend final : public Backend {
 public:
  Win32Backend(WebViewHostFactory web_views, MonitorInfoQuery monitor_info)
      : web_views_(std::move(web_views)), monitor_info_(monitor_info) {
    // Physical pixels everywhere, and each monitor's own scale. Refused when the program's
    // manifest already said so.
    static const bool aware = SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
                              SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    (void)aware;
  }

  ~Win32Backend() override { close_loop_window(); }

  Result<std::unique_ptr<WindowBackend>> create_window(WindowCore& core, const WindowAttributes& attrs) override {
    if (auto loop = open_loop_window(); !loop) return std::unexpected(loop.error());
    return create_native_window(core, attrs, web_views_);
  }

  int run(AppCore& core) override {
    if (auto loop = open_loop_window(); !loop) fail_fast("Failed to setup app: " + loop.error().describe());
    // The loop's thread is a single-threaded apartment: the web views live in it, the shell's
    // URL opener needs COM too, and the windows' drag and drop needs OLE.
    const HRESULT com = OleInitialize(nullptr);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
      fail_fast("Failed to setup app: cannot initialise COM (" + hresult_text(com) + ")");
    core_ = &core;
    running_ = true;
    PostMessageW(loop_window_, LOOP_READY, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    running_ = false;
    close_mailbox(loop_window_);
    core.exit(exit_code_);
    close_loop_window();
    // The clean-up let the web views go; what they shared goes now, while COM is open.
    web_views_ = nullptr;
    if (SUCCEEDED(com)) OleUninitialize();
    return exit_code_;
  }

  bool post_exit(int code) override {
    if (!running_ || !loop_window_) return false;
    if (!PostMessageW(loop_window_, LOOP_EXIT, WPARAM(INT_PTR(code)), 0)) return false;
    exit_requested_ = true;
    return true;
  }

  std::optional<Monitor> primary_monitor() override { return win32::primary_monitor(monitor_info_); }
  std::vector<Monitor> monitors() override { return list_monitors(monitor_info_); }

  Result<std::unique_ptr<TrayBackend>> create_tray(TrayCore& core) override {
    if (auto loop = open_loop_window(); !loop) return std::unexpected(loop.error());
    return create_tray_icon(core);
  }

  Result<void> open_url(const std::string& url) override { return shell_open_url(url); }
  // WebView2 has no schemes of its own: the asset origin is served over http on its host.
  AssetOrigin asset_origin(const AssetOrigin& requested) const override { return {"http", requested.host}; }

 private:
  Result<void> open_loop_window();
  void close_loop_window();
  static LRESULT CALLBACK on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  WebViewHostFactory web_views_;
  MonitorInfoQuery monitor_info_;
  HWND loop_window_ = nullptr;
  AppCore* core_ = nullptr;
  bool running_ = false;
  std::atomic<bool> exit_requested_ = false;
  int exit_code_ = 0;
};

Result<void> Win32Backend::open_loop_window() {
  if (loop_window_) return {};
  loop_window_ = create_hidden_window(LOOP_WINDOW_CLASS, on_message, this, WS_EX_TOOLWINDOW);
  if (!loop_window_) return fail("cannot create the event loop's window: error " + std::to_string(GetLastError()));
  open_mailbox(loop_window_);
  return {};
}

void Win32Backend::close_loop_window() {
  if (!loop_window_) return;
  SetWindowLongPtrW(loop_window_, GWLP_USERDATA, 0);
  DestroyWindow(loop_window_);
  loop_window_ = nullptr;
}

LRESULT CALLBACK Win32Backend::on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCDESTROY) close_mailbox(hwnd);
  auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT Win32Backend::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case LOOP_READY:
      // An exit requested while the setup step waited for the web view (the runtime's
      // browser process died, say) makes the step fail: the exit goes on as requested.
      if (auto ok = core_->ready(); !ok && !exit_requested_)
        fail_fast("Failed to setup app: " + ok.error().describe());
      return 0;
    case LOOP_EXIT: {
      const int code = int(INT_PTR(wparam));
      core_->exit_requested(code);
      exit_code_ = code;
      PostQuitMessage(code);
      return 0;
    }
    case LOOP_TASKS:
      run_posted_tasks();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // never hold up a logoff or shutdown
    case WM_ENDSESSION:
      // Windows may end the process once this returns, and the message can come inside an
      // inner loop (the tray menu's, a window move) whose owners the clean-up takes down: the
      // final exit event and the clean-up run now, without an exit request, and the process
      // ends here with 0.
      if (wparam && core_ && running_) {
        core_->exit(0);
        std::fflush(nullptr);
        std::_Exit(0);
      }
      return 0;
    default:
      return DefWindowProcW(loop_window_, message, wparam, lparam);
  }
}

}  // namespace

std::unique_ptr<Backend> make_backend(WebViewHostFactory web_views, MonitorInfoQuery monitor_info) {
  return std::make_unique<Win32Backend>(std::move(web_views), monitor_info);
}

bool post_to_loop(std::function<void()> task) {
  // A refused task goes with `task`, after the lock is released.
  std::lock_guard lock(mailbox().lock);
  if (!mailbox().window) return false;
  mailbox().tasks.push_back(std::move(task));
  if (PostMessageW(mailbox().window, LOOP_TASKS, 0, 0)) return true;
  task = std::move(mailbox().tasks.back());
  mailbox().tasks.pop_back();
  return false;
}

}  // namespace webshell::win32
