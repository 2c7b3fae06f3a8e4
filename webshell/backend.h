#pragma once
// What a platform gives the shell: an event loop, windows with web views and a few
// desktop services. The GTK backend runs the program; the in-memory one runs tests.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/geometry.h"
#include "webshell/result.h"
#include "webshell/tray.h"
#include "webshell/window.h"

namespace webshell {

class AppCore;

// The scheme and host under which the asset origin serves the embedded front-end.
struct AssetOrigin {
  std::string scheme;
  std::string host;
  // The address of an asset path ("index.html") on this origin.
  std::string url(std::string_view path) const {
    return scheme + "://" + host + "/" + std::string(path.starts_with('/') ? path.substr(1) : path);
  }
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> unmaximize() = 0;
  virtual Result<void> set_fullscreen(bool on) = 0;
  virtual Result<void> set_position(PhysicalPosition position) = 0;
  virtual Result<void> set_size(PhysicalSize size) = 0;
  virtual Result<void> set_ignore_cursor_events(bool ignore) = 0;
  virtual Result<void> set_decorations(bool on) = 0;
  // Starts a user move of the window with the pointer where it is now.
  virtual Result<void> start_dragging() { return fail("dragging a window is not supported here"); }
  virtual Result<void> navigate(const std::string& url) = 0;
  virtual WindowState state() const = 0;
  virtual std::string url() const = 0;
  // Frees the web view and its resources at exit; the window stays hidden.
  virtual void release() {}
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Creates the native window and web view; `core` receives its events.
  virtual Result<std::unique_ptr<WindowBackend>> create_window(WindowCore& core,
                                                                const WindowAttributes& attrs) = 0;
  // Runs the event loop: calls core.ready() once when ready, returns the exit code.
  virtual int run(AppCore& core) = 0;
  // Posts an exit request to the loop; false when the loop is gone.
  virtual bool post_exit(int code) = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  // Every monitor, in the order the system lists them.
  virtual std::vector<Monitor> monitors() = 0;
  // Puts an icon in the notification area; `core` receives its events.
  virtual Result<std::unique_ptr<TrayBackend>> create_tray(TrayCore& core) = 0;
  // Hands a URL to the desktop's default handler for its kind.
  virtual Result<void> open_url(const std::string& url) = 0;
  // Where this platform serves the asset origin the application asks for: there, unless its
  // web view cannot serve a scheme of its own.
  virtual AssetOrigin asset_origin(const AssetOrigin& requested) const { return requested; }
};

}  // namespace webshell
