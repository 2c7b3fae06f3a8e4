// Windows of the Win32 backend.
//
// Supported: title, inner and minimum size in physical pixels from the scale of the monitor
// the window opens on, centring on that monitor's work area, position, visibility,
// decorations, resizable, always on top, no taskbar button (a tool window), focus at
// creation or not, the default icon, transparency (nothing painted behind the web view),
// click-through, minimise, maximise and restore (also while hidden: taken when shown),
// full screen, moving by the pointer, the shell's own drag-and-drop handler (on the window
// and on the web view's windows that are in it once the web view is made: dropped files
// become a drag-and-drop event), and the events closed-requested (close button, Alt+F4),
// destroyed, moved, resized, focused, scale changed and drag and drop.
// Not supported: a shadow of its own (decorated windows have the frame's, undecorated ones
// none), visible on all workspaces (Windows has no such setting), maximum sizes, themes.
#include "webshell/win32/window_win.h"

#include <dwmapi.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "webshell/app.h"
#include "webshell/win32/drop_target_win.h"
#include "webshell/win32/icon_win.h"
#include "webshell/win32/monitors_win.h"
#include "webshell/win32/text_win.h"
#include "webshell/win32/window_classes_win.h"

namespace webshell::win32 {
namespace {

constexpr DWORD FRAME_STYLES = WS_OVERLAPPEDWINDOW | WS_POPUP;

// The frame's style bits for the attributes.
DWORD frame_style(bool decorated, bool resizable) {
  DWORD style = decorated ? WS_OVERLAPPEDWINDOW : WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  if (!resizable) style &= ~DWORD(WS_THICKFRAME | WS_MAXIMIZEBOX);
  return style;
}

LONG width_of(const RECT& r) { return r.right - r.left; }
LONG height_of(const RECT& r) { return r.bottom - r.top; }

UINT dpi_of(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The outer size of a window whose client area is `inner`.
SIZE outer_size(SIZE inner, DWORD style, DWORD ex_style, UINT dpi) {
  RECT r{0, 0, inner.cx, inner.cy};
  AdjustWindowRectExForDpi(&r, style, FALSE, ex_style, dpi);
  return {width_of(r), height_of(r)};
}

LONG scaled(double logical, double scale) { return LONG(std::lround(logical * scale)); }

// Placement rectangles of ordinary top-level windows are in workspace coordinates, which
// leave out the task bar: the origin is the work area's corner of the monitor concerned.
POINT workspace_offset(const RECT& r) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTOPRIMARY), &info)) return {0, 0};
  return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

WINDOWPLACEMENT placement_of(HWND window) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(window, &placement);
  return placement;
}

class Win32Window final : public WindowBackend {
 public:
  Win32Window(WindowCore& core, const WindowAttributes& attrs)
      : core_(core),
        decorated_(attrs.decorations),
        resizable_(attrs.resizable),
        transparent_(attrs.transparent),
        min_width_(attrs.min_width),
        min_height_(attrs.min_height) {}

  ~Win32Window() override {
    drops_.reset();
    host_.reset();
    if (hwnd_) {
      // The core is going away with us: its window must not report anything any more.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    if (icon_) DestroyIcon(icon_);
  }

  Result<void> create(const WindowAttributes& attrs, const WebViewHostFactory& web_views);

  Result<void> show() override {
    if (!hwnd_) return gone();
    const auto shape = std::exchange(shape_on_show_, std::nullopt);
    if (!shape || IsWindowVisible(hwnd_)) {
      ShowWindow(hwnd_, SW_SHOW);
      return {};
    }
    // The shape it was given while hidden, with the normal place it has now.
    WINDOWPLACEMENT placement = placement_of(hwnd_);
    placement.flags = *shape == Shape::Minimized && restore_shape_ == Shape::Maximized ? WPF_RESTORETOMAXIMIZED : 0;
    placement.showCmd = *shape == Shape::Maximized   ? SW_SHOWMAXIMIZED
                        : *shape == Shape::Minimized ? SW_SHOWMINIMIZED
                                                     : SW_SHOWNORMAL;
    SetWindowPlacement(hwnd_, &placement);
    return {};
  }
  Result<void> hide() override {
    if (!hwnd_) return gone();
    ShowWindow(hwnd_, SW_HIDE);
    return {};
  }
  Result<void> set_focus() override {
    if (!hwnd_) return gone();
    // Windows may refuse the foreground to a process the user is not working with; the
    // task bar then flashes the window instead. Either way the request is done.
    SetForegroundWindow(hwnd_);
    return {};
  }
  // Minimising, maximising and restoring show a window: a hidden one takes its new shape
  // when it is next shown, and never appears before.
  Result<void> minimize() override {
    if (!hwnd_) return gone();
    if (IsWindowVisible(hwnd_)) {
      ShowWindow(hwnd_, SW_MINIMIZE);
    } else if (const Shape now = shape(); now != Shape::Minimized) {
      restore_shape_ = now;
      shape_on_show_ = Shape::Minimized;
    }
    return {};
  }
  Result<void> unminimize() override {
    if (!hwnd_) return gone();
    if (IsWindowVisible(hwnd_)) {
      if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    } else if (shape() == Shape::Minimized) {
      shape_on_show_ = unminimized_shape();
    }
    return {};
  }
  Result<void> maximize() override {
    if (!hwnd_) return gone();
    if (IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_MAXIMIZE);
    else shape_on_show_ = Shape::Maximized;
    return {};
  }
  Result<void> unmaximize() override {
    if (!hwnd_) return gone();
    if (IsWindowVisible(hwnd_)) {
      if (IsZoomed(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    } else if (shape() == Shape::Maximized) {
      shape_on_show_ = Shape::Normal;
    }
    return {};
  }
  Result<void> set_fullscreen(bool on) override;
  Result<void> set_position(PhysicalPosition position) override;
  Result<void> set_size(PhysicalSize size) override;
  Result<void> set_ignore_cursor_events(bool ignore) override {
    if (!hwnd_) return gone();
    constexpr LONG_PTR CLICK_THROUGH = WS_EX_LAYERED | WS_EX_TRANSPARENT;
    const LONG_PTR ex = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ignore ? ex | CLICK_THROUGH : ex & ~CLICK_THROUGH);
    // A layered window shows nothing until it is told how: fully opaque, as before.
    if (ignore) SetLayeredWindowAttributes(hwnd_, 0, 255, LWA_ALPHA);
    return {};
  }
  Result<void> set_decorations(bool on) override {
    if (!hwnd_) return gone();
    decorated_ = on;
    const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
    SetWindowLongPtrW(hwnd_, GWL_STYLE, (style & ~LONG_PTR(FRAME_STYLES)) | frame_style(on, resizable_));
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
  }
  Result<void> start_dragging() override {
    if (!hwnd_) return gone();
    // As if the button that is down now had been pressed on a title bar.
    POINT cursor{};
    GetCursorPos(&cursor);
    ReleaseCapture();
    PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
    return {};
  }
  Result<void> navigate(const std::string& url) override {
    if (host_) return host_->navigate(url);
    url_ = url;
    return {};
  }
  WindowState state() const override;
  std::string url() const override { return host_ ? host_->url() : url_; }
  void release() override {
    drops_.reset();
    if (host_) host_->release();
    host_.reset();
  }

 private:
  static std::unexpected<Error> gone() { return fail("the window has been destroyed"); }
  static LRESULT CALLBACK on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void emit(WindowEventKind kind) {
    WindowEvent event(kind);
    core_.emit(event);
  }
  // Moved and resized, when the window's outer position or inner size really changed.
  void report_geometry();
  // Changes the normal (restored) rectangle, in screen coordinates, keeping the window as
  // it is: shown or hidden, minimised or maximised.
  Result<void> set_normal_rect(RECT rect);

  enum class Shape { Normal, Maximized, Minimized };
  // The window's shape as it shows, or as it will show once shown.
  Shape shape() const {
    if (shape_on_show_ && !IsWindowVisible(hwnd_)) return *shape_on_show_;
    return IsIconic(hwnd_) ? Shape::Minimized : IsZoomed(hwnd_) ? Shape::Maximized : Shape::Normal;
  }
  // What a minimised window goes back to.
  Shape unminimized_shape() const {
    if (shape_on_show_ == Shape::Minimized) return restore_shape_;
    return placement_of(hwnd_).flags & WPF_RESTORETOMAXIMIZED ? Shape::Maximized : Shape::Normal;
  }

  WindowCore& core_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<WebViewHost> host_;
  std::unique_ptr<WindowDrops> drops_;
  HICON icon_ = nullptr;
  std::string url_;
  bool decorated_;
  bool resizable_;
  bool transparent_;
  std::optional<double> min_width_;
  std::optional<double> min_height_;
  // For a hidden window: the shape it takes when next shown, and, when that is minimised,
  // the shape it goes back to from there.
  std::optional<Shape> shape_on_show_;
  Shape restore_shape_ = Shape::Normal;
  bool reporting_ = false;  // events reach the core once creation is done
  POINT last_position_{};
  SIZE last_size_{};
  // What full screen replaced.
  struct Restore {
    LONG_PTR style;
    WINDOWPLACEMENT placement;
  };
  std::optional<Restore> before_fullscreen_;
};

Result<void> Win32Window::create(const WindowAttributes& a, const WebViewHostFactory& web_views) {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = on_message;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = WINDOW_CLASS;
    return RegisterClassExW(&window_class) != 0;
  }();
  (void)registered;
  DWORD style = frame_style(a.decorations, a.resizable) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  DWORD ex_style = 0;
  if (a.always_on_top) ex_style |= WS_EX_TOPMOST;
  if (a.skip_taskbar) ex_style |= WS_EX_TOOLWINDOW;

  // Logical sizes and places count in the pixels of the monitor the window opens on.
  POINT anchor{0, 0};
  if (a.position) anchor = {LONG(a.position->x), LONG(a.position->y)};
  HMONITOR monitor = MonitorFromPoint(anchor, MONITOR_DEFAULTTOPRIMARY);
  const double scale = monitor_scale(monitor);
  const UINT dpi = UINT(std::lround(USER_DEFAULT_SCREEN_DPI * scale));
  const LogicalSize inner = a.inner_size.value_or(LogicalSize{800, 600});
  const SIZE outer = outer_size({scaled(inner.width, scale), scaled(inner.height, scale)}, style, ex_style, dpi);

  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (a.position) {
    x = scaled(a.position->x, scale);
    y = scaled(a.position->y, scale);
  } else if (a.center) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info)) {
      x = info.rcWork.left + (width_of(info.rcWork) - outer.cx) / 2;
      y = info.rcWork.top + (height_of(info.rcWork) - outer.cy) / 2;
    }
  }

  hwnd_ = CreateWindowExW(ex_style, WINDOW_CLASS, to_wide(a.title).c_str(), style, x, y, outer.cx, outer.cy, nullptr,
                          nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) return fail("cannot create the window \"" + a.label + "\": error " + std::to_string(GetLastError()));

  if (a.icon && (icon_ = make_icon(*a.icon))) {
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  }
  if (a.transparent) {
    // Blur behind an empty region: the desktop shows wherever nothing is painted.
    DWM_BLURBEHIND blur{};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = TRUE;
    blur.hRgnBlur = CreateRectRgn(0, 0, -1, -1);
    DwmEnableBlurBehindWindow(hwnd_, &blur);
    DeleteObject(blur.hRgnBlur);
  }

  if (web_views) {
    auto host = web_views(hwnd_, core_, a);
    if (!host) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
      hwnd_ = nullptr;
      return std::unexpected(host.error());
    }
    host_ = std::move(*host);
    RECT client{};
    GetClientRect(hwnd_, &client);
    host_->set_bounds(client);
  }
  // After the web view, so that the shell takes the drops on its windows too.
  if (a.drag_drop_handler)
    drops_ = std::make_unique<WindowDrops>(hwnd_, [this](std::vector<std::filesystem::path> paths) {
      WindowEvent event = WindowEvent::dropped(std::move(paths));
      core_.emit(event);
    });
  // A host loads the start page itself; without one the address is only recorded.
  if (!host_) url_ = a.url.kind == WebviewUrl::Kind::App ? core_.app().asset_origin().url(a.url.value) : a.url.value;

  if (a.visible) {
    ShowWindow(hwnd_, a.focused ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (a.focused) SetForegroundWindow(hwnd_);
  }
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  last_position_ = {rect.left, rect.top};
  GetClientRect(hwnd_, &rect);
  last_size_ = {rect.right, rect.bottom};
  reporting_ = true;
  return {};
}

// The normal rectangle in screen coordinates.
RECT normal_rect(HWND hwnd) {
  RECT rect = placement_of(hwnd).rcNormalPosition;
  if (!(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
    const POINT offset = workspace_offset(rect);
    OffsetRect(&rect, offset.x, offset.y);
  }
  return rect;
}

WindowState Win32Window::state() const {
  WindowState s;
  if (!hwnd_) return s;
  s.visible = IsWindowVisible(hwnd_);
  const Shape shown_as = shape();
  s.minimized = shown_as == Shape::Minimized;
  s.maximized = shown_as == Shape::Maximized;
  s.fullscreen = before_fullscreen_.has_value();
  s.decorated = decorated_;
  s.focused = GetForegroundWindow() == hwnd_;
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  s.outer_position = {rect.left, rect.top};
  s.outer_size = {std::uint32_t(width_of(rect)), std::uint32_t(height_of(rect))};
  GetClientRect(hwnd_, &rect);
  s.inner_size = {std::uint32_t(rect.right), std::uint32_t(rect.bottom)};
  if (shown_as == Shape::Normal && (IsIconic(hwnd_) || IsZoomed(hwnd_))) {
    // Restored while hidden: it still has its old shape's rectangle, and will show in its
    // normal one.
    const RECT normal = normal_rect(hwnd_);
    const SIZE frame = outer_size({0, 0}, DWORD(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                                  DWORD(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_of(hwnd_));
    s.outer_position = {normal.left, normal.top};
    s.outer_size = {std::uint32_t(width_of(normal)), std::uint32_t(height_of(normal))};
    s.inner_size = {std::uint32_t(std::max(0L, width_of(normal) - frame.cx)),
                    std::uint32_t(std::max(0L, height_of(normal) - frame.cy))};
  }
  s.scale_factor = dpi_of(hwnd_) / double(USER_DEFAULT_SCREEN_DPI);
  return s;
}

Result<void> Win32Window::set_normal_rect(RECT rect) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!GetWindowPlacement(hwnd_, &placement)) return fail("cannot read the window's placement");
  if (!(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
    const POINT offset = workspace_offset(rect);
    OffsetRect(&rect, -offset.x, -offset.y);
  }
  placement.rcNormalPosition = rect;
  placement.flags = 0;
  // The placement also says how to show the window: as it is now. (A rectangle entirely
  // off every monitor is pulled back onto one by Windows.)
  if (!IsWindowVisible(hwnd_)) placement.showCmd = SW_HIDE;
  else if (IsIconic(hwnd_)) placement.showCmd = SW_SHOWMINNOACTIVE;
  else if (IsZoomed(hwnd_)) placement.showCmd = SW_SHOWMAXIMIZED;
  else placement.showCmd = SW_SHOWNOACTIVATE;
  if (!SetWindowPlacement(hwnd_, &placement)) return fail("cannot place the window");
  return {};
}

Result<void> Win32Window::set_position(PhysicalPosition p) {
  if (!hwnd_) return gone();
  RECT rect = normal_rect(hwnd_);
  OffsetRect(&rect, p.x - rect.left, p.y - rect.top);
  return set_normal_rect(rect);
}

Result<void> Win32Window::set_size(PhysicalSize s) {
  if (!hwnd_) return gone();
  const SIZE outer = outer_size({LONG(s.width), LONG(s.height)}, DWORD(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                                DWORD(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi_of(hwnd_));
  RECT rect = normal_rect(hwnd_);
  rect.right = rect.left + outer.cx;
  rect.bottom = rect.top + outer.cy;
  return set_normal_rect(rect);
}

Result<void> Win32Window::set_fullscreen(bool on) {
  if (!hwnd_) return gone();
  if (on == before_fullscreen_.has_value()) return {};
  if (on) {
    const Restore restore{GetWindowLongPtrW(hwnd_, GWL_STYLE), placement_of(hwnd_)};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info))
      return fail("cannot find the window's monitor");
    before_fullscreen_ = restore;
    SetWindowLongPtrW(hwnd_, GWL_STYLE, (restore.style & ~LONG_PTR(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
    const RECT& m = info.rcMonitor;
    SetWindowPos(hwnd_, HWND_TOP, m.left, m.top, width_of(m), height_of(m),
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
    return {};
  }
  Restore restore = *before_fullscreen_;
  before_fullscreen_.reset();
  const bool visible = IsWindowVisible(hwnd_);
  SetWindowLongPtrW(hwnd_, GWL_STYLE, (restore.style & ~LONG_PTR(WS_VISIBLE)) | (visible ? WS_VISIBLE : 0));
  if (!visible) restore.placement.showCmd = SW_HIDE;
  SetWindowPlacement(hwnd_, &restore.placement);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
  return {};
}

void Win32Window::report_geometry() {
  if (!reporting_ || IsIconic(hwnd_)) return;
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  const POINT position{rect.left, rect.top};
  GetClientRect(hwnd_, &rect);
  const SIZE size{rect.right, rect.bottom};
  const bool moved = position.x != last_position_.x || position.y != last_position_.y;
  const bool resized = size.cx != last_size_.cx || size.cy != last_size_.cy;
  last_position_ = position;
  last_size_ = size;
  if (moved) emit(WindowEventKind::Moved);
  if (resized && hwnd_) emit(WindowEventKind::Resized);
}

LRESULT CALLBACK Win32Window::on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = hwnd_;
  switch (message) {
    case WM_CLOSE: {
      // The close button, Alt+F4 and the window menu all end here.
      WindowEvent event(WindowEventKind::CloseRequested);
      if (core_.emit(event)) DestroyWindow(hwnd);
      return 0;
    }
    case WM_DESTROY:
      // Before the windows it took go with this one.
      drops_.reset();
      emit(WindowEventKind::Destroyed);
      break;
    case WM_NCDESTROY:
      // The web view went with its parent.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      host_.reset();
      break;
    case WM_MOVING:
      // Also while the user drags it, before it settles.
      if (host_) host_->window_moved();
      break;
    case WM_MOVE:
      if (host_) host_->window_moved();
      report_geometry();
      break;
    case WM_SIZE:
      if (host_) {
        if (wparam == SIZE_MINIMIZED) {
          host_->set_visible(false);
        } else {
          RECT client{};
          GetClientRect(hwnd, &client);
          host_->set_bounds(client);
          host_->set_visible(IsWindowVisible(hwnd));
        }
      }
      report_geometry();
      break;
    case WM_SHOWWINDOW:
      // Shown by any means, it has the shape it shows in.
      if (wparam) shape_on_show_.reset();
      if (host_) host_->set_visible(wparam != FALSE && !IsIconic(hwnd));
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && reporting_) emit(WindowEventKind::Focused);
      break;
    case WM_SETFOCUS:
      if (host_) host_->focus();
      return 0;
    case WM_GETMINMAXINFO: {
      if (!min_width_ && !min_height_) break;
      const double scale = dpi_of(hwnd) / double(USER_DEFAULT_SCREEN_DPI);
      const SIZE outer = outer_size({scaled(min_width_.value_or(0), scale), scaled(min_height_.value_or(0), scale)},
                                    DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                                    DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi_of(hwnd));
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      if (min_width_) info->ptMinTrackSize.x = outer.cx;
      if (min_height_) info->ptMinTrackSize.y = outer.cy;
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, width_of(*suggested), height_of(*suggested),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      // Told even when the window kept its place (no WM_MOVE then).
      if (host_) host_->window_moved();
      if (reporting_) emit(WindowEventKind::ScaleFactorChanged);
      return 0;
    }
    case WM_ERASEBKGND: {
      // A transparent window paints nothing of its own.
      if (!transparent_) {
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, GetSysColorBrush(COLOR_WINDOW));
      }
      return 1;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

Result<std::unique_ptr<WindowBackend>> create_native_window(WindowCore& core, const WindowAttributes& attrs,
                                                             const WebViewHostFactory& web_views) {
  auto window = std::make_unique<Win32Window>(core, attrs);
  if (auto created = window->create(attrs, web_views); !created) return std::unexpected(created.error());
  return std::unique_ptr<WindowBackend>(std::move(window));
}

}  // namespace webshell::win32
