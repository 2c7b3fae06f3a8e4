// Monitors on the Win32 backend when the system cannot describe them: no monitor at all,
// never an empty one at the origin, so the companion takes its fallback place.
#include <windows.h>

#include <gtest/gtest.h>

#include "shell/companion_window.h"
#include "test_app.h"
#include "webshell/win32/monitors_win.h"
#include "webshell/win32/webview_host.h"
#include "webshell/win32/window_classes_win.h"

namespace {

BOOL WINAPI failing_monitor_info(HMONITOR, LPMONITORINFO) {
  SetLastError(ERROR_INVALID_MONITOR_HANDLE);
  return FALSE;
}

TEST(Win32Monitors, AMonitorThatCannotBeDescribedIsNone) {
  EXPECT_FALSE(webshell::win32::primary_monitor(failing_monitor_info).has_value());
  EXPECT_TRUE(webshell::win32::list_monitors(failing_monitor_info).empty());
  // The display itself answers.
  EXPECT_TRUE(webshell::win32::primary_monitor().has_value());
  EXPECT_FALSE(webshell::win32::list_monitors().empty());
}

TEST(Win32Monitors, TheCompanionOpensAtItsFallbackPlaceWhenTheMonitorCannotBeAsked) {
  webshell::Builder builder;
  auto app = builder.build(tavrin::testing::test_context(),
                           webshell::win32::make_backend({}, failing_monitor_info));
  ASSERT_TRUE(app);
  EXPECT_EQ(tavrin::companion_position(*app), (webshell::LogicalPosition{40, 40}));

  auto companion = tavrin::create_companion_window(*app, false);
  ASSERT_TRUE(companion) << companion.error().describe();
  HWND hwnd = FindWindowW(webshell::win32::WINDOW_CLASS, L"Pemo");
  ASSERT_TRUE(hwnd);
  RECT place{};
  GetWindowRect(hwnd, &place);
  // The display runs at 96 DPI: logical and physical pixels are one.
  EXPECT_EQ(place.left, 40);
  EXPECT_EQ(place.top, 40);
  app->core().exit_cleanup();
  DestroyWindow(hwnd);
}

}  // namespace
