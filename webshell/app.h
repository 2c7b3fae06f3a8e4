#pragma once
// The application: its context, facilities, windows and event loop.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/app_context.h"
#include "webshell/backend.h"
#include "webshell/plugin.h"
#include "webshell/result.h"
#include "webshell/window.h"

namespace webshell {

class App;
class WeakApp;
using SetupFn = std::function<Result<void>(App&)>;
// Makes the native window and web view of a window for its core, as Backend::create_window
// does for the windows the application builds.
using NativeWindowFactory =
    std::function<Result<std::unique_ptr<WindowBackend>>(WindowCore&, const WindowAttributes&)>;

// Objects that live until exit and are released by the exit clean-up.
class ResourceTable {
 public:
  void add(std::shared_ptr<void> resource) { items_.push_back(std::move(resource)); }
  void clear() {
    // Release in reverse order of acquisition.
    while (!items_.empty()) items_.pop_back();
  }
  std::size_t size() const { return items_.size(); }

 private:
  std::vector<std::shared_ptr<void>> items_;
};

class WindowCore {
 public:
  WindowCore(AppCore& app, WindowAttributes attrs) : app_(app), attrs_(std::move(attrs)) {}

  const std::string& label() const { return attrs_.label; }
  const WindowAttributes& attributes() const { return attrs_; }
  AppCore& app() { return app_; }
  WindowBackend& backend() { return *backend_; }
  const WindowBackend& backend() const { return *backend_; }

  // Called by the backend for every event; listeners run, then the facilities see it.
  // For a close request the result tells whether the window may close.
  bool emit(WindowEvent& event);
  // Called by the backend before each top-level navigation; false cancels it.
  bool decide_navigation(std::string_view url_text);
  // Called by the backend when it has made the window's web view again: where it starts,
  // given the address the window last showed (empty when none).
  WebviewUrl restart_address(std::string_view last_url_text) const;
  // Called by the backend when a page of the window asks for a new window at `url_text`
  // (empty when it named none). The address when the window may open: the backend then
  // opens it there, through AppCore::add_opened_window.
  std::optional<Url> decide_new_window(std::string_view url_text);
  // Set once the window has been destroyed: it is no longer looked up, used or cleaned up.
  bool destroyed() const { return destroyed_; }

 private:
  friend class AppCore;
  friend class Window;
  AppCore& app_;
  WindowAttributes attrs_;
  std::unique_ptr<WindowBackend> backend_;
  std::vector<WindowEventListener> listeners_;
  bool destroyed_ = false;
};

class AppCore {
 public:
  AppCore(AppContext context, std::unique_ptr<Backend> backend, AssetOrigin origin,
          std::vector<std::unique_ptr<Plugin>> plugins, SetupFn setup);

  AppContext& context() { return context_; }
  const AssetOrigin& asset_origin() const { return origin_; }
  Backend& backend() { return *backend_; }
  ResourceTable& resources() { return resources_; }
  std::vector<std::shared_ptr<void>>& tray_icons() { return tray_icons_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  App handle();

  // Loop milestones, called by the backend.
  // Ready: prepare the asset store and run the setup step once. An error from the setup
  // step is returned for the caller to end the process with.
  Result<void> ready();
  // The loop took an exit request.
  void exit_requested(int code);
  // The loop has ended: the facilities see the final exit event, then the clean-up.
  void exit(int code);
  void exit_cleanup();

  Result<Window> add_window(WindowAttributes attrs);
  // Registers the window that a page of `opener` asked for at `url` (the address
  // decide_new_window admitted) and has `make` create it. It is a plain window under a label
  // of its own, with the default icon, the opener's size, the rule the opener gives the
  // windows it opens (for its navigations and new windows), and no scripts: no page script,
  // no facility's, no page commands.
  // Facilities are not told of it, so nothing saves its state.
  Result<Window> add_opened_window(WindowCore& opener, const Url& url, const NativeWindowFactory& make);
  std::optional<Window> window(const std::string& label);
  std::vector<Window> windows();
  bool exited() const { return exited_; }

 private:
  friend class App;
  friend class Builder;
  // Registers a window under its label and has `make` create its native window; on failure
  // nothing of it is kept.
  Result<std::shared_ptr<WindowCore>> install_window(WindowAttributes attrs, const NativeWindowFactory& make);

  AppContext context_;
  std::unique_ptr<Backend> backend_;
  AssetOrigin origin_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupFn setup_;
  ResourceTable resources_;
  std::vector<std::shared_ptr<void>> tray_icons_;
  std::map<std::string, std::shared_ptr<WindowCore>> windows_;
  std::vector<std::string> window_order_;
  std::size_t opened_windows_ = 0;
  bool ready_ = false;
  bool exited_ = false;
  std::weak_ptr<AppCore> self_;
};

// A handle to the application; cheap to copy, what callbacks capture.
class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // Runs the event loop until the exit path ends it; returns the exit code.
  int run();
  // Posts an exit request; when the loop is gone, cleans up and ends the process.
  void request_exit(int code);
  std::optional<Window> get_window(const std::string& label) const;
  std::optional<Monitor> primary_monitor() const;
  std::vector<Monitor> monitors() const;
  const AppContext& context() const;
  ResourceTable& resources() const;
  Result<void> open_url(const std::string& url) const;
  // The per-user roaming and local application-data folders joined with the identifier.
  Result<std::filesystem::path> roaming_app_folder() const;
  Result<std::filesystem::path> local_app_folder() const;

  AppCore& core() const { return *core_; }
  // A handle that does not keep the application alive (see WeakApp).
  WeakApp weak() const;

 private:
  std::shared_ptr<AppCore> core_;
};

// What a callback kept inside the application captures instead of an App: a strong handle
// there would make the application own itself, and it would never be freed.
class WeakApp {
 public:
  explicit WeakApp(std::weak_ptr<AppCore> core) : core_(std::move(core)) {}
  // The application, while it still exists.
  std::optional<App> lock() const;

 private:
  std::weak_ptr<AppCore> core_;
};

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupFn setup);
  Builder& asset_origin(std::string scheme, std::string host);
  // Initialises the facilities in registration order; an error fails the build.
  Result<App> build(AppContext context, std::unique_ptr<Backend> backend);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupFn setup_;
  AssetOrigin origin_{"app", "localhost"};
};

}  // namespace webshell
