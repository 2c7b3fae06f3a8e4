// Window state on Win32: what the window-state facility sets and reads back, through the
// placement API, and a whole round trip through the facility's file.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <fstream>

#include "desktop.h"
#include "webshell/window_state.h"
#include "webshell/win32/window_classes_win.h"

namespace {

using namespace desktop_test;
using webshell::PhysicalPosition;
using webshell::PhysicalSize;
using webshell::win32::WINDOW_CLASS;

// A plain decorated window, 800 x 600 at (100, 120), shown.
class Placement : public ::testing::Test {
 protected:
  // Each test starts from a window that state() already reports as visible, so nothing still being
  // shown can race the checks. The native handle, found by class and title, lets the tests hold
  // what state() reports against what Win32 itself says.
  void SetUp() override {
    app_ = make_app(unique_identifier());
    auto window = webshell::WindowBuilder(**app_, "placed", webshell::WebviewUrl::app("index.html"))
                      .title("placed")
                      .inner_size(800, 600)
                      .position(100, 120)
                      .build();
    ASSERT_TRUE(window);
    // The window is kept in an optional because it only exists once the builder has succeeded, and
    // the assert above returns first when it has not.
    window_.emplace(*window);
    hwnd_ = find_window(WINDOW_CLASS, "placed");
    ASSERT_TRUE(hwnd_);
    ASSERT_TRUE(settle([&](const webshell::WindowState& s) { return s.visible; }));
  }

  webshell::WindowState state() const { return window_->state(); }
  // The predicate gets a fresh state() on every poll, so a change applied later in the message
  // loop is still seen. The result is pump_until's, which the tests take as whether the condition
  // came to hold.
  bool settle(const std::function<bool(const webshell::WindowState&)>& done) {
    return pump_until([&] { return done(state()); });
  }

  std::unique_ptr<DesktopApp> app_;
  std::optional<webshell::Window> window_;
  HWND hwnd_ = nullptr;
};

// With a scale factor of 1.0, the 800 x 600 asked for in SetUp comes back unchanged in physical
// pixels, and the position is the frame's corner rather than the client area's.
TEST_F(Placement, PositionAndSizeAreTheOuterCornerAndTheClientArea) {
  EXPECT_EQ(state().outer_position, (PhysicalPosition{100, 120}));
  EXPECT_EQ(state().inner_size, (PhysicalSize{800, 600}));
  EXPECT_EQ(state().scale_factor, 1.0);

  ASSERT_TRUE(window_->set_position({300, 200}));
  ASSERT_TRUE(window_->set_size({640, 480}));
  // These are polled rather than read at once, since the setters returning true does not mean the
  // window has moved yet.
  EXPECT_TRUE(settle([](auto& s) { return s.outer_position == PhysicalPosition{300, 200}; }));
  EXPECT_TRUE(settle([](auto& s) { return s.inner_size == PhysicalSize{640, 480}; }));
  const RECT outer = window_rect(hwnd_);
  EXPECT_EQ(outer.left, 300);
  EXPECT_EQ(outer.top, 200);
  const RECT client = client_rect(hwnd_);
  // The client rectangle starts at (0, 0), so its right and bottom are the client width and
  // height: 640 and 480.
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
}

TEST_F(Placement, MaximisedAndMinimisedWindowsKeepAndTakeTheirNormalPlace) {
  ASSERT_TRUE(window_->maximize());
  ASSERT_TRUE(settle([](auto& s) { return s.maximized; }));
  // Placed while maximised: the place it goes back to.
  ASSERT_TRUE(window_->set_position({250, 150}));
  ASSERT_TRUE(window_->set_size({700, 500}));
  // The window is still maximised after the two setters, which shows that they changed only the
  // normal place and left the shape alone.
  EXPECT_TRUE(state().maximized);
  ASSERT_TRUE(window_->unmaximize());
  EXPECT_TRUE(settle([](auto& s) {
    return !s.maximized && s.outer_position == PhysicalPosition{250, 150} && s.inner_size == PhysicalSize{700, 500};
  }));

  ASSERT_TRUE(window_->minimize());
  ASSERT_TRUE(settle([](auto& s) { return s.minimized; }));
  // This move happens while minimised. On restore, the window appears at (400, 300) and keeps the
  // 700 x 500 size it was given while maximised.
  ASSERT_TRUE(window_->set_position({400, 300}));
  EXPECT_TRUE(state().minimized);
  ASSERT_TRUE(window_->unminimize());
  EXPECT_TRUE(settle([](auto& s) { return !s.minimized && s.outer_position == PhysicalPosition{400, 300}; }));
  EXPECT_EQ(state().inner_size, (PhysicalSize{700, 500}));
}

TEST_F(Placement, AHiddenWindowIsMaximisedWhenShown) {
  ASSERT_TRUE(window_->hide());
  ASSERT_TRUE(settle([](auto& s) { return !s.visible; }));
  // Maximising a hidden window must not show it: Win32 reports it invisible while state() already
  // says maximised, and the zoom only appears with show().
  ASSERT_TRUE(window_->maximize());
  EXPECT_FALSE(IsWindowVisible(hwnd_));
  EXPECT_TRUE(state().maximized);
  ASSERT_TRUE(window_->show());
  EXPECT_TRUE(settle([](auto& s) { return s.visible && s.maximized; }));
  EXPECT_TRUE(IsZoomed(hwnd_));
}

// Notes whether a window was shown, however briefly, while it lives.
class ShowWatch {
 public:
  // The fields are static because the hook procedure is a plain function with no instance pointer.
  // Two live watches would therefore share them, and each constructor resets shown_.
  explicit ShowWatch(HWND window) {
    watched_ = window;
    shown_ = false;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, on_call, nullptr, GetCurrentThreadId());
  }
  ~ShowWatch() {
    UnhookWindowsHookEx(hook_);
    // Clearing the handle stops any later call to the same window from counting once the watch has
    // gone.
    watched_ = nullptr;
  }
  bool hooked() const { return hook_ != nullptr; }
  bool shown() const { return shown_; }

 private:
  // WH_CALLWNDPROC sees each message sent to a window of this thread before its procedure runs.
  // Either signal counts, because ShowWindow sends WM_SHOWWINDOW with a nonzero wParam, while
  // SetWindowPos shows through the SWP_SHOWWINDOW flag.
  static LRESULT CALLBACK on_call(int code, WPARAM wparam, LPARAM lparam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && call->hwnd == watched_) {
      if (call->message == WM_SHOWWINDOW && call->wParam) shown_ = true;
      if (call->message == WM_WINDOWPOSCHANGING &&
          (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_SHOWWINDOW))
        shown_ = true;
    }
    // Other hooks in the chain still get the call, whatever this one noted.
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline HWND watched_ = nullptr;
  static inline bool shown_ = false;
  HHOOK hook_ = nullptr;
};

// Minimising, maximising and restoring would show a window; a hidden one takes the shape
// when it is next shown, and nobody sees it before (a start in the tray must not flash).
TEST_F(Placement, AHiddenWindowChangesShapeUnseenAndShowsInTheShapeItWasGiven) {
  using Window = webshell::Window;
  using Operation = webshell::Result<void> (Window::*)();
  enum class Shape { Normal, Maximized, Minimized };
  // Each case gives the shape held when the window was hidden, the operations made while it was
  // hidden, and the shape it must report and then show in.
  struct Case {
    const char* name;
    Shape before_hiding;
    std::vector<Operation> while_hidden;
    Shape shown_as;
  };
  const Case cases[] = {
      {"maximised, then restored", Shape::Maximized, {&Window::unmaximize}, Shape::Normal},
      {"minimised", Shape::Normal, {&Window::minimize}, Shape::Minimized},
      {"maximised", Shape::Normal, {&Window::maximize}, Shape::Maximized},
      {"minimised, then restored", Shape::Minimized, {&Window::unminimize}, Shape::Normal},
      {"minimised and restored", Shape::Normal, {&Window::minimize, &Window::unminimize}, Shape::Normal},
      {"maximised, minimised and restored", Shape::Maximized, {&Window::minimize, &Window::unminimize},
       Shape::Maximized},
      {"maximised, then minimised", Shape::Maximized, {&Window::minimize}, Shape::Minimized},
  };
  // Minimised takes precedence over maximised. So a state with both flags counts as Minimized, as
  // "maximised, then minimised" expects.
  auto shape_of = [](const webshell::WindowState& s) {
    return s.minimized ? Shape::Minimized : s.maximized ? Shape::Maximized : Shape::Normal;
  };
  // The window is only counted as showing a shape when the Win32 view (visible, iconic, zoomed)
  // and the facility's state() both agree on it.
  auto showing = [&](Shape shape) {
    return IsWindowVisible(hwnd_) && bool(IsIconic(hwnd_)) == (shape == Shape::Minimized) &&
           bool(IsZoomed(hwnd_)) == (shape == Shape::Maximized) && shape_of(state()) == shape;
  };
  // Each case first brings the window back to shown and normal, so a shape left by the case before
  // it cannot leak in.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(window_->show());
    ASSERT_TRUE(window_->unminimize());
    ASSERT_TRUE(window_->unmaximize());
    ASSERT_TRUE(pump_until([&] { return showing(Shape::Normal); }));
    if (c.before_hiding == Shape::Maximized) {
      ASSERT_TRUE(window_->maximize());
    }
    if (c.before_hiding == Shape::Minimized) {
      ASSERT_TRUE(window_->minimize());
    }
    ASSERT_TRUE(pump_until([&] { return showing(c.before_hiding); }));
    ASSERT_TRUE(window_->hide());
    ASSERT_TRUE(settle([](auto& s) { return !s.visible; }));

    {
      // The watch lives only for the hidden operations, so its hook is gone before the deliberate
      // show() below.
      ShowWatch watch(hwnd_);
      ASSERT_TRUE(watch.hooked());
      for (Operation operation : c.while_hidden) ASSERT_TRUE(((*window_).*operation)());
      EXPECT_FALSE(watch.shown());
      EXPECT_FALSE(IsWindowVisible(hwnd_));
    }
    // The shape must already be reported before showing. For example, "maximised, minimised and
    // restored" reports Maximized, because restoring from minimised goes back to the shape held
    // before minimising.
    EXPECT_EQ(shape_of(state()), c.shown_as) << "as reported while hidden";
    // No case moves the window, so a normal shape must report SetUp's place of (100, 120) at 800 x
    // 600.
    if (c.shown_as == Shape::Normal) {
      // Reported at the place it will show in.
      EXPECT_EQ(state().outer_position, (PhysicalPosition{100, 120}));
      EXPECT_EQ(state().inner_size, (PhysicalSize{800, 600}));
    }

    ASSERT_TRUE(window_->show());
    EXPECT_TRUE(pump_until([&] { return showing(c.shown_as); }));
    if (c.shown_as == Shape::Normal) {
      EXPECT_TRUE(settle([](auto& s) {
        return s.outer_position == PhysicalPosition{100, 120} && s.inner_size == PhysicalSize{800, 600};
      }));
    }
  }
}

TEST_F(Placement, ARectangleOffEveryMonitorIsPulledBack) {
  // With MONITOR_DEFAULTTONULL, MonitorFromRect returns null when the rectangle touches no
  // monitor, so this waits until (-20000, -20000) has been moved back onto one.
  ASSERT_TRUE(window_->set_position({-20000, -20000}));
  EXPECT_TRUE(pump_until([&] {
    const RECT r = window_rect(hwnd_);
    return MonitorFromRect(&r, MONITOR_DEFAULTTONULL) != nullptr;
  }));
}

// The test expects a 1920 x 1080 monitor at the origin. Leaving full screen must put back both the
// earlier place and the caption style.
TEST_F(Placement, FullScreenCoversTheMonitorAndGivesThePlaceBack) {
  ASSERT_TRUE(window_->set_fullscreen(true));
  EXPECT_TRUE(state().fullscreen);
  EXPECT_TRUE(settle([](auto& s) {
    return s.outer_position == PhysicalPosition{0, 0} && s.inner_size == PhysicalSize{1920, 1080};
  }));
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CAPTION, 0);

  ASSERT_TRUE(window_->set_fullscreen(false));
  EXPECT_FALSE(state().fullscreen);
  EXPECT_TRUE(settle([](auto& s) {
    return s.outer_position == PhysicalPosition{100, 120} && s.inner_size == PhysicalSize{800, 600};
  }));
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
}

// Unlike the placement tests, these checks read the style and state() at once, without pumping.
TEST_F(Placement, DecorationsComeAndGo) {
  ASSERT_TRUE(window_->set_decorations(false));
  EXPECT_FALSE(state().decorated);
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CAPTION, 0);
  ASSERT_TRUE(window_->set_decorations(true));
  EXPECT_TRUE(state().decorated);
  EXPECT_EQ(GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
}

// The window-state facility on Windows: it follows the window while the program runs,
// saves at exit and applies the record to the window of the next start.
class WindowStateOnWindows : public ::testing::Test {
 protected:
  void SetUp() override { identifier_ = unique_identifier(); }
  // The roaming folder for the identifier holds the state file, so each test's saved record goes
  // with it.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(roaming_folder(identifier_), ignored);
  }

  std::unique_ptr<DesktopApp> app(webshell::SetupFn setup = {}) {
    std::vector<std::unique_ptr<webshell::Plugin>> plugins;
    // The plugin is built with default settings, and only the app made here gets it.
    plugins.push_back(std::make_unique<webshell::WindowStatePlugin>(webshell::WindowStateSettings{}));
    return make_app(identifier_, std::move(plugins), std::move(setup));
  }
  // The label "main" is the key that saved() looks up in the file.
  static webshell::Result<webshell::Window> main_window(webshell::App& app) {
    return webshell::WindowBuilder(app, "main", webshell::WebviewUrl::app("index.html"))
        .title("stateful")
        .inner_size(800, 600)
        .center()
        .build();
  }
  // Runs a program whose setup step makes the main window, changes it, and quits.
  void run_once(std::function<void(webshell::Window&)> change) {
    // Exit is requested from inside the setup step, so run() returns as soon as the change and the
    // exit have been processed.
    auto first = app([&](webshell::App& app) -> webshell::Result<void> {
      auto window = main_window(app);
      if (!window) return std::unexpected(window.error());
      change(*window);
      app.request_exit(0);
      return {};
    });
    EXPECT_EQ((**first).run(), 0);
  }
  std::optional<webshell::WindowStateRecord> saved() {
    // This gives nullopt when the file cannot be read as window states or holds no "main" entry.
    auto cache = webshell::read_window_states(read_file(roaming_folder(identifier_) / ".window-state.json"));
    if (!cache || !cache->contains("main")) return std::nullopt;
    return cache->at("main");
  }

  std::string identifier_;
};

// The record keeps the normal place beside the maximised flag: (210, 110) at 800 x 600. So the
// second start, although its builder centres the window, restores to that place.
TEST_F(WindowStateOnWindows, AWindowMaximisedAtExitComesBackMaximisedOverItsNormalPlace) {
  run_once([](webshell::Window& window) {
    (void)window.set_position({210, 110});
    (void)window.maximize();
    pump_until([&] { return window.state().maximized; });
  });
  auto record = saved();
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->maximized);
  EXPECT_TRUE(record->visible);
  EXPECT_EQ(record->prev_x, 210);
  EXPECT_EQ(record->prev_y, 110);
  EXPECT_EQ(record->width, 800u);
  EXPECT_EQ(record->height, 600u);

  auto second = app();
  auto window = main_window(**second);
  ASSERT_TRUE(window);
  EXPECT_TRUE(pump_until([&] { return window->state().maximized && window->state().visible; }));
  ASSERT_TRUE(window->unmaximize());
  EXPECT_TRUE(pump_until([&] {
    auto s = window->state();
    return !s.maximized && s.outer_position == PhysicalPosition{210, 110} && s.inner_size == PhysicalSize{800, 600};
  }));
}

TEST_F(WindowStateOnWindows, ASavedSizeLargerThanTheScreenIsCutToTheWorkAreaFrameIncluded) {
  // The state file is written by hand before the app starts, so the plugin reads it on the first
  // window it builds.
  std::filesystem::create_directories(roaming_folder(identifier_));
  std::ofstream(roaming_folder(identifier_) / ".window-state.json", std::ios::binary)
      << R"({"main": [30000, 30000, 0, 0, 0, 0, false, true, true, false]})";
  auto started = app();
  auto window = main_window(**started);
  ASSERT_TRUE(window);
  HWND hwnd = find_window(WINDOW_CLASS, "stateful");
  ASSERT_TRUE(hwnd);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  // The primary monitor is the one containing (0, 0). Its rcWork is the part left free of the task
  // bar.
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
  const RECT work = monitor.rcWork;
  // The outer rectangle, frame included, must fit the work area, starting at (0, 0).
  EXPECT_TRUE(pump_until([&] {
    const RECT r = window_rect(hwnd);
    return IsWindowVisible(hwnd) && r.left == 0 && r.top == 0 && r.right <= work.right && r.bottom <= work.bottom;
  })) << "window " << window_rect(hwnd).right << " x " << window_rect(hwnd).bottom << ", work area " << work.right
      << " x " << work.bottom;
  // As large as the work area allows, up to the frame.
  EXPECT_GE(window_rect(hwnd).right, work.right - 1);
  // The bounds leave one pixel of slack against the work area's edge.
  EXPECT_GE(window_rect(hwnd).bottom, work.bottom - 1);
}

// Moves the user's roaming folder to another place for as long as it lives, as the user's
// shell folder settings say where it is.
class RoamingFolderMoved {
 public:
  // RRF_NOEXPAND keeps the stored text and type unexpanded, so the destructor can write back
  // exactly what was there. The size is in bytes, as RegGetValueW expects.
  explicit RoamingFolderMoved(const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    wchar_t old[MAX_PATH] = {};
    DWORD size = sizeof(old);
    had_value_ = RegGetValueW(HKEY_CURRENT_USER, KEY, L"AppData", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                              &type_, old, &size) == ERROR_SUCCESS;
    before_ = old;
    const std::wstring path = to.wstring();
    moved_ = RegSetKeyValueW(HKEY_CURRENT_USER, KEY, L"AppData", REG_SZ, path.c_str(),
                             DWORD((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~RoamingFolderMoved() {
    // If the write failed, nothing was changed and nothing is restored. Otherwise, the old value
    // is written back with its type, or deleted if there was none.
    if (!moved_) return;
    if (had_value_)
      RegSetKeyValueW(HKEY_CURRENT_USER, KEY, L"AppData", type_, before_.c_str(),
                      DWORD((before_.size() + 1) * sizeof(wchar_t)));
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, KEY, L"AppData");
  }
  bool moved() const { return moved_; }

 private:
  // AppData under the per-user shell folder key is where the roaming folder is looked up.
  static constexpr const wchar_t* KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  std::wstring before_;
  // REG_EXPAND_SZ is only used when no value was read, and in that case the destructor deletes the
  // value instead.
  DWORD type_ = REG_EXPAND_SZ;
  bool had_value_ = false;
  bool moved_ = false;
};

TEST_F(WindowStateOnWindows, TheFileIsWrittenAndReadBackUnderAFolderWithAnArabicName) {
  PWSTR roaming = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
  // As under the profile of a user with an Arabic name.
  const auto arabic = std::filesystem::path(roaming).parent_path() / L"\u0645\u0633\u062a\u062e\u062f\u0645 \u062a\u062c\u0631\u064a\u0628\u064a";
  // SHGetKnownFolderPath allocates the string with the COM allocator, so it is freed here, after
  // the parent path has been copied.
  CoTaskMemFree(roaming);
  RoamingFolderMoved moved(arabic);
  ASSERT_TRUE(moved.moved());
  // This confirms that the lookup really follows the registry change before anything is written
  // there.
  ASSERT_EQ(roaming_folder(identifier_), arabic / identifier_);

  run_once([](webshell::Window& window) { (void)window.set_size({700, 500}); });
  EXPECT_TRUE(std::filesystem::exists(arabic / identifier_ / ".window-state.json"));
  auto record = saved();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->width, 700u);
  EXPECT_EQ(record->height, 500u);

  auto second = app();
  auto window = main_window(**second);
  ASSERT_TRUE(window);
  // The saved size applies while the window is built, so it is read without pumping.
  EXPECT_EQ(window->state().inner_size, (PhysicalSize{700, 500}));
  // The app is destroyed before its folder is removed.
  second.reset();
  std::error_code ignored;
  std::filesystem::remove_all(arabic, ignored);
}

// The primary monitor must sit at the origin with the full screen's size, and its work area must
// fit inside that size.
TEST(Monitors, ThePrimaryMonitorIsTheScreenAtTheOriginWithItsWorkArea) {
  auto app = make_app(unique_identifier());
  auto primary = (*app)->primary_monitor();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->position, (PhysicalPosition{0, 0}));
  EXPECT_EQ(primary->size, (PhysicalSize{std::uint32_t(GetSystemMetrics(SM_CXSCREEN)),
                                         std::uint32_t(GetSystemMetrics(SM_CYSCREEN))}));
  EXPECT_EQ(primary->scale_factor, 1.0);
  EXPECT_FALSE(primary->name.empty());
  EXPECT_GT(primary->work_area_size.width, 0u);
  EXPECT_LE(primary->work_area_size.width, primary->size.width);
  EXPECT_LE(primary->work_area_size.height, primary->size.height);

  const auto all = (*app)->monitors();
  // The list holds one entry per monitor the system counts, and its first entry has the primary
  // monitor's size.
  ASSERT_EQ(all.size(), std::size_t(GetSystemMetrics(SM_CMONITORS)));
  EXPECT_EQ(all[0].size, primary->size);
}

}  // namespace
