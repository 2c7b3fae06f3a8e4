#pragma once
// Windows with web views: what a window is built from, its operations and its events.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/geometry.h"
#include "webshell/icon.h"
#include "webshell/result.h"
#include "webshell/web/url.h"

namespace webshell {

class App;
class WeakWindow;
class WindowCore;

enum class WindowEventKind {
  CloseRequested,
  Destroyed,
  Moved,
  Resized,
  Focused,
  ScaleFactorChanged,
  ThemeChanged,
  DragDrop,
};

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  // Files dropped on a window whose drops the shell takes (a DragDrop event).
  static WindowEvent dropped(std::vector<std::filesystem::path> paths) {
    WindowEvent event(WindowEventKind::DragDrop);
    event.paths_ = std::move(paths);
    return event;
  }
  WindowEventKind kind() const { return kind_; }
  // Only meaningful for CloseRequested: keeps the window open.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }
  // Only meaningful for DragDrop: the dropped files, in the order the drag gave them.
  const std::vector<std::filesystem::path>& dropped_paths() const { return paths_; }

 private:
  WindowEventKind kind_;
  bool close_prevented_ = false;
  std::vector<std::filesystem::path> paths_;
};

using WindowEventListener = std::function<void(WindowEvent&)>;
// Called before each top-level navigation with the target; false cancels it.
using NavigationHandler = std::function<bool(const Url&)>;
// Called when a page asks for a new window (window.open, a link with a target, a middle
// click) with its address, "about:blank" when it named none. True opens a plain window
// there; false refuses it, and the handler has done with the address what it wanted.
using NewWindowHandler = std::function<bool(const Url&)>;

// Where a window's web view starts: a page of the asset origin, or an outside address.
struct WebviewUrl {
  enum class Kind { App, External };
  Kind kind = Kind::App;
  std::string value;  // asset path ("index.html") or absolute URL
  static WebviewUrl app(std::string path) { return {Kind::App, std::move(path)}; }
  static WebviewUrl external(const Url& url) { return {Kind::External, url.href()}; }
};

// Where a window's web view starts when the platform has had to make it again (its browser
// process died), given the address the window last showed (none when it showed none).
using RestartAddressFn = std::function<WebviewUrl(const std::optional<Url>& last)>;

struct InitScript {
  std::string code;
  bool main_frame_only = false;
};

struct WindowAttributes {
  std::string label;
  WebviewUrl url;
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool center = false;
  std::optional<LogicalPosition> position;
  bool visible = true;
  bool resizable = true;
  bool transparent = false;
  bool decorations = true;
  bool shadow = true;
  bool always_on_top = false;
  bool focused = true;
  bool skip_taskbar = false;
  bool visible_on_all_workspaces = false;
  // The shell's own drag-and-drop handler: drops on the window become DragDrop events and
  // never reach its page. Off, drops are the web view's and the page's.
  bool drag_drop_handler = true;
  std::optional<RgbaIcon> icon;
  std::vector<InitScript> init_scripts;
  NavigationHandler navigation_handler;
  // None: the last address, or the start address when there is none.
  RestartAddressFn restart_address;
  // Without one, no page of the window opens a window.
  NewWindowHandler new_window_handler;
  // The rule of the windows its pages open, for their own navigations and new windows; the
  // window's new-window handler when there is none.
  NewWindowHandler opened_window_handler;
  // For a window that a page opened: the label of the window that page was in. Empty for
  // the windows the application builds.
  std::string opener;
};

// The live state of a window, as the platform reports it.
struct WindowState {
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool focused = false;
  PhysicalPosition outer_position;
  PhysicalSize inner_size;
  PhysicalSize outer_size;  // with the frame, as far as the platform knows it yet
  double scale_factor = 1.0;
};

// A handle to a window; cheap to copy. The window itself is owned by the application.
class Window {
 public:
  explicit Window(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}

  const std::string& label() const;
  Result<void> show();
  Result<void> hide();
  Result<void> set_focus();
  Result<void> minimize();
  Result<void> unminimize();
  Result<void> maximize();
  Result<void> unmaximize();
  Result<void> set_fullscreen(bool on);
  Result<void> set_position(PhysicalPosition position);
  Result<void> set_size(PhysicalSize size);
  Result<void> set_ignore_cursor_events(bool ignore);
  Result<void> set_decorations(bool on);
  Result<void> navigate(const Url& url);
  WindowState state() const;
  std::string url() const;
  // Registers a listener for this window's events; the listeners run in order.
  Result<void> on_window_event(WindowEventListener listener);

  WindowCore& core() const { return *core_; }
  // A handle that does not keep the window alive: what the window's own listeners capture.
  WeakWindow weak() const;

 private:
  std::shared_ptr<WindowCore> core_;
};

class WeakWindow {
 public:
  explicit WeakWindow(std::weak_ptr<WindowCore> core) : core_(std::move(core)) {}
  // The window, while the application still holds it.
  std::optional<Window> lock() const;

 private:
  std::weak_ptr<WindowCore> core_;
};

class WindowBuilder {
 public:
  WindowBuilder(App& app, std::string label, WebviewUrl url);

  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(double width, double height);
  WindowBuilder& min_inner_size(double width, double height);
  WindowBuilder& center();
  // Top-left corner in logical pixels: the platform scales it by the monitor's factor.
  WindowBuilder& position(double x, double y);
  WindowBuilder& visible_on_all_workspaces(bool on);
  WindowBuilder& visible(bool on);
  WindowBuilder& resizable(bool on);
  WindowBuilder& transparent(bool on);
  WindowBuilder& decorations(bool on);
  WindowBuilder& shadow(bool on);
  WindowBuilder& always_on_top(bool on);
  WindowBuilder& focused(bool on);
  WindowBuilder& skip_taskbar(bool on);
  WindowBuilder& disable_drag_drop_handler();
  WindowBuilder& initialization_script(std::string code, bool main_frame_only);
  WindowBuilder& on_navigation(NavigationHandler handler);
  WindowBuilder& on_web_view_restart(RestartAddressFn restart_address);
  // `handler` decides which new windows the window's pages open; `opened` is the rule of
  // those windows (by default the same handler).
  WindowBuilder& on_new_window(NewWindowHandler handler, NewWindowHandler opened = {});

  const WindowAttributes& attributes() const { return attrs_; }
  Result<Window> build();

 private:
  App& app_;
  WindowAttributes attrs_;
};

}  // namespace webshell
