// The client's windows on the Win32 backend, made by the real setup step, as Windows and
// the window manager see them; and window operations read back from Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop.h"
#include "shell/main_window.h"
#include "webshell/win32/window_classes_win.h"

namespace {

using namespace desktop_test;
using webshell::win32::WINDOW_CLASS;

TEST_F(InProcessClient, MainWindowHasItsTitleClientSizeMinimumAndIsCentred) {
  const RECT client = client_rect(main_);
  EXPECT_EQ(width_of(client), 1360);
  EXPECT_EQ(height_of(client), 880);

  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(main_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT outer = window_rect(main_);
  EXPECT_NEAR((outer.left + outer.right) / 2.0, (monitor.rcWork.left + monitor.rcWork.right) / 2.0, 1.0);
  EXPECT_NEAR((outer.top + outer.bottom) / 2.0, (monitor.rcWork.top + monitor.rcWork.bottom) / 2.0, 1.0);

  // What Windows enforces while the user resizes: the frame around a 900 x 600 client area.
  const LONG_PTR style = GetWindowLongPtrW(main_, GWL_STYLE);
  RECT minimum{0, 0, 900, 600};
  AdjustWindowRectEx(&minimum, DWORD(style), FALSE, DWORD(GetWindowLongPtrW(main_, GWL_EXSTYLE)));
  MINMAXINFO limits{};
  SendMessageW(main_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, width_of(minimum));
  EXPECT_EQ(limits.ptMinTrackSize.y, height_of(minimum));

  for (LONG_PTR bit : {LONG_PTR(WS_CAPTION), LONG_PTR(WS_THICKFRAME), LONG_PTR(WS_MINIMIZEBOX), LONG_PTR(WS_MAXIMIZEBOX)})
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  EXPECT_EQ(GetWindowLongPtrW(main_, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW), 0);
  EXPECT_TRUE(SendMessageW(main_, WM_GETICON, ICON_BIG, 0)) << "no window icon";
}

TEST_F(InProcessClient, CompanionIsAFramelessClickThroughToolWindowOnTopInTheCorner) {
  const LONG_PTR ex = GetWindowLongPtrW(buddy_, GWL_EXSTYLE);
  for (LONG_PTR bit : {LONG_PTR(WS_EX_LAYERED), LONG_PTR(WS_EX_TRANSPARENT), LONG_PTR(WS_EX_TOPMOST),
                       LONG_PTR(WS_EX_TOOLWINDOW)})
    EXPECT_EQ(ex & bit, bit) << std::hex << bit;
  EXPECT_EQ(GetWindowLongPtrW(buddy_, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);

  // 1920 x 1080 at 96 dots per inch: 24 px from the right edge, 64 px above the bottom.
  const RECT outer = window_rect(buddy_);
  EXPECT_EQ(outer.left, 1616);
  EXPECT_EQ(outer.top, 556);
  EXPECT_EQ(width_of(outer), 280);
  EXPECT_EQ(height_of(outer), 460);
  EXPECT_EQ(width_of(client_rect(buddy_)), 280);

  // Creating it left the focus with the main window.
  EXPECT_NE(GetForegroundWindow(), buddy_);
}

TEST_F(InProcessClient, ClicksPassThroughTheCompanionUntilItTakesThemAgain) {
  // Where the companion overlaps the centred main window, the main window is below it.
  const RECT buddy = window_rect(buddy_);
  const RECT main = window_rect(main_);
  ASSERT_LT(buddy.left, main.right) << "the windows do not overlap on this screen";
  const POINT overlap{(buddy.left + main.right) / 2, (buddy.top + main.bottom) / 2};
  const POINT centre{(buddy.left + buddy.right) / 2, (buddy.top + buddy.bottom) / 2};

  EXPECT_EQ(WindowFromPoint(overlap), main_);
  EXPECT_NE(WindowFromPoint(centre), buddy_);

  auto window = (*app_)->get_window("buddy");
  ASSERT_TRUE(window->set_ignore_cursor_events(false));
  EXPECT_EQ(GetWindowLongPtrW(buddy_, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT), 0);
  EXPECT_EQ(WindowFromPoint(overlap), buddy_);
  EXPECT_TRUE(IsWindowVisible(buddy_));

  ASSERT_TRUE(window->set_ignore_cursor_events(true));
  EXPECT_EQ(WindowFromPoint(overlap), main_);
}

TEST_F(InProcessClient, ClosingTheMainWindowOnlyHidesItAndShowMainBringsItBack) {
  struct Way {
    const char* name;
    std::function<void()> close;
  };
  const std::wstring title = L"\u062a\u0627\u0641\u0631\u064a\u0646";
  const Way ways[] = {
      {"close button", [&] { PostMessageW(main_, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      // As Windows hands Alt+F4 to the window that has the keyboard.
      {"Alt+F4", [&] { PostMessageW(main_, WM_SYSKEYDOWN, VK_F4, LPARAM(1) << 29); }},
      {"window manager", [&] { run_command(L"Z:\\usr\\bin\\wmctrl -c " + title); }},
  };
  for (const Way& way : ways) {
    way.close();
    EXPECT_TRUE(pump_until([&] { return !IsWindowVisible(main_); })) << way.name;
    EXPECT_TRUE(IsWindow(main_)) << way.name;
    EXPECT_TRUE((*app_)->get_window("main")) << way.name;

    tavrin::show_main(**app_);
    EXPECT_TRUE(pump_until([&] { return visible(main_); })) << way.name;
  }
}

TEST_F(InProcessClient, ShowMainRestoresAMinimisedMainWindow) {
  ShowWindow(main_, SW_MINIMIZE);
  ASSERT_TRUE(pump_until([&] { return IsIconic(main_) != FALSE; }));
  tavrin::show_main(**app_);
  EXPECT_TRUE(pump_until([&] { return visible(main_); }));
}

// A window that nothing keeps open closes for good.
TEST(Win32Window, ClosingAWindowWithoutAListenerDestroysIt) {
  auto app = make_app(unique_identifier());
  std::vector<webshell::WindowEventKind> events;
  auto window = webshell::WindowBuilder(**app, "other", webshell::WebviewUrl::app("index.html")).title("other").build();
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->on_window_event([&](webshell::WindowEvent& e) { events.push_back(e.kind()); }));
  HWND hwnd = find_window(WINDOW_CLASS, "other");
  ASSERT_TRUE(hwnd);
  EXPECT_EQ(window->url(), "http://tavrin.localhost/index.html");

  PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(pump_until([&] { return !IsWindow(hwnd); }));
  // (The window manager may report the focus before.)
  const auto close = std::ranges::find(events, webshell::WindowEventKind::CloseRequested);
  ASSERT_NE(close, events.end());
  EXPECT_EQ(std::count(close, events.end(), webshell::WindowEventKind::Destroyed), 1);
  EXPECT_EQ(events.back(), webshell::WindowEventKind::Destroyed);
  EXPECT_FALSE((*app)->get_window("other"));
  EXPECT_FALSE(window->show());
}

}  // namespace
