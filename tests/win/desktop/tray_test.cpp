// The tray icon and its menu on the Win32 backend, with the real setup step's items and
// handlers: the menu as Windows shows it, a chosen item's handler, the icon's removal.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "desktop.h"
#include "shell/markers.h"
#include "webshell/win32/text_win.h"
#include "webshell/win32/webview_host.h"
#include "webshell/win32/window_classes_win.h"

namespace {

using namespace desktop_test;
using webshell::win32::TRAY_WINDOW_CLASS;

struct MenuLine {
  std::string text;  // empty for a separator
  bool separator = false;
  bool checked = false;
  bool operator==(const MenuLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MenuLine& line) {
  return out << (line.separator ? "---" : line.text) << (line.checked ? " [x]" : "");
}

std::vector<MenuLine> read_menu(HWND menu_window) {
  std::vector<MenuLine> lines;
  HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    wchar_t text[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 128;
    GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
    lines.push_back({webshell::win32::to_utf8(text), (info.fType & MFT_SEPARATOR) != 0, (info.fState & MFS_CHECKED) != 0});
  }
  return lines;
}

// Waits, in this thread's queue, for the menu to show; reads it, then walks down to the
// item at `position` (1 is the first) with the keyboard and takes it.
struct MenuVisit {
  std::shared_ptr<bool> pending;
  std::vector<MenuLine>* seen;
  int position;

  void operator()() const {
    if (!*pending) return;
    HWND menu = open_menu();
    if (!menu) {
      webshell::win32::post_to_loop(*this);  // look again after what is queued
      return;
    }
    *pending = false;
    *seen = read_menu(menu);
    for (int i = 0; i < position; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  }
};

// Whether an icon was still in the notification area when its window went. Wine removes
// the icons of a window that goes; Windows shows them on until the pointer passes over.
class IconAtWindowEnd {
 public:
  explicit IconAtWindowEnd(const NOTIFYICONDATAW& icon) {
    icon_ = icon;
    still_there_.reset();
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, on_call, nullptr, GetCurrentThreadId());
  }
  ~IconAtWindowEnd() { UnhookWindowsHookEx(hook_); }
  bool hooked() const { return hook_ != nullptr; }
  // None until the window went.
  std::optional<bool> still_there() const { return still_there_; }

 private:
  static LRESULT CALLBACK on_call(int code, WPARAM wparam, LPARAM lparam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && call->hwnd == icon_.hWnd && call->message == WM_DESTROY) {
      NOTIFYICONDATAW probe = icon_;
      still_there_ = Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline NOTIFYICONDATAW icon_{};
  static inline std::optional<bool> still_there_;
  HHOOK hook_ = nullptr;
};

class TrayMenu : public InProcessClient {
 protected:
  // Opens the menu as the release of a right click does and takes the item at `position`;
  // the menu as it showed.
  std::vector<MenuLine> choose(int position) {
    std::vector<MenuLine> seen;
    auto pending = std::make_shared<bool>(true);
    webshell::win32::post_to_loop(MenuVisit{pending, &seen, position});
    auto tray = std::static_pointer_cast<webshell::TrayCore>((*app_)->core().tray_icons().at(0));
    tray->icon_event(
        {webshell::TrayIconEventKind::Click, webshell::MouseButton::Right, webshell::MouseButtonState::Up, {}});
    *pending = false;
    return seen;
  }
};

const std::string OPEN = "\u0627\u0641\u062a\u062d \u062a\u0627\u0641\u0631\u064a\u0646";
const std::string ASSISTANT =
    "\u0628\u064a\u0645\u0648 \u064a\u0637\u0644\u0639\u0644\u064a \u0648\u0642\u062a "
    "\u0627\u0644\u062a\u0630\u0643\u064a\u0631";
const std::string AUTOSTART = "\u064a\u0634\u062a\u063a\u0644 \u0645\u0639 \u062a\u0634\u063a\u064a\u0644 "
                              "\u0627\u0644\u062c\u0647\u0627\u0632";
const std::string QUIT = "\u062e\u0631\u0648\u062c \u0645\u0646 \u062a\u0627\u0641\u0631\u064a\u0646";

TEST_F(TrayMenu, ShowsTheFourItemsWithTheirMarksAndRunsTheChosenOne) {
  // First run: autostart was switched on, the assistant is on.
  const std::vector<MenuLine> first{{OPEN}, {ASSISTANT, false, true}, {AUTOSTART, false, true}, {"", true}, {QUIT}};
  EXPECT_EQ(choose(2), first);  // the assistant item
  auto buddy = (*app_)->get_window("buddy");
  EXPECT_TRUE(tavrin::flag_exists(**app_, tavrin::ASSISTANT_OFF_FLAG));
  EXPECT_TRUE(buddy->url().ends_with("/buddy-float?off=1")) << buddy->url();

  std::vector<MenuLine> second = first;
  second[1].checked = false;
  EXPECT_EQ(choose(2), second);
  EXPECT_FALSE(tavrin::flag_exists(**app_, tavrin::ASSISTANT_OFF_FLAG));
  EXPECT_TRUE(buddy->url().ends_with("/buddy-float")) << buddy->url();

  // "open" brings the hidden main window back.
  ShowWindow(main_, SW_HIDE);
  EXPECT_EQ(choose(1), first);
  EXPECT_TRUE(pump_until([&] { return visible(main_); }));
}

TEST_F(TrayMenu, TheIconSitsInTheNotificationAreaComesBackWithTheTaskBarAndGoesAtTheExitCleanUp) {
  const auto trays = windows_of(TRAY_WINDOW_CLASS, GetCurrentProcessId());
  ASSERT_EQ(trays.size(), 1u);
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = trays[0];
  icon.uID = 1;
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon));

  // A restarted task bar knows no icons until it says it was created.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
  ASSERT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon));
  const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  SendMessageW(trays[0], taskbar_created, 0, 0);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon)) << "the icon did not come back";
  // Another program may say so while the icon is still there: it stays ours to remove.
  SendMessageW(trays[0], taskbar_created, 0, 0);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon));

  IconAtWindowEnd at_end(icon);
  ASSERT_TRUE(at_end.hooked());
  (*app_)->core().exit_cleanup();
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon)) << "the icon is still there";
  ASSERT_TRUE(at_end.still_there()) << "the tray's window did not go";
  EXPECT_FALSE(*at_end.still_there()) << "left for its window's end to remove";
  EXPECT_FALSE(IsWindowVisible(main_));
  EXPECT_FALSE(IsWindowVisible(buddy_));
}

}  // namespace
