// The Win32 platform: the event loop, windows, monitors, tray and URL opener.
// Work in progress: the loop and windows follow.
#include <windows.h>

#include "webshell/win32/opener_win.h"
#include "webshell/win32/webview_host.h"

namespace webshell::win32 {
namespace {

class Win32Backend final : public Backend {
 public:
  explicit Win32Backend(WebViewHostFactory web_views) : web_views_(std::move(web_views)) {}

  Result<std::unique_ptr<WindowBackend>> create_window(WindowCore&, const WindowAttributes&) override {
    return fail("windows are not supported yet");
  }
  int run(AppCore&) override { return 0; }
  bool post_exit(int) override { return false; }
  std::optional<Monitor> primary_monitor() override { return std::nullopt; }
  std::vector<Monitor> monitors() override { return {}; }
  Result<std::unique_ptr<TrayBackend>> create_tray(TrayCore&) override {
    return fail("the tray is not supported yet");
  }
  Result<void> open_url(const std::string& url) override { return shell_open_url(url); }
  // WebView2 has no schemes of its own: the asset origin is served over http on its host.
  AssetOrigin asset_origin(const AssetOrigin& requested) const override { return {"http", requested.host}; }

 private:
  WebViewHostFactory web_views_;
};

}  // namespace

std::unique_ptr<Backend> make_backend(WebViewHostFactory web_views) {
  return std::make_unique<Win32Backend>(std::move(web_views));
}

bool post_to_loop(std::function<void()>) { return false; }

}  // namespace webshell::win32
