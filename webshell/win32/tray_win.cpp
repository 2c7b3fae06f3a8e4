// The notification-area icon on Win32 (Shell_NotifyIconW, version 4).
//
// Supported: the icon's image and tooltip, press, release and double click of the left,
// right and middle buttons and pointer moves over the icon, the popup menu (plain items,
// check items that turn over when chosen, disabled items, separators) where the pointer
// is, removal at exit, and the icon's return when the task bar is recreated (Explorer
// restarted).
// Not supported: pointer enter and leave events, keyboard selection of the icon, menu
// accelerators, submenus.
#include "webshell/win32/tray_win.h"

#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cstdio>

#include "webshell/win32/hidden_window_win.h"
#include "webshell/win32/icon_win.h"
#include "webshell/win32/text_win.h"
#include "webshell/win32/window_classes_win.h"

namespace webshell::win32 {
namespace {

constexpr UINT TRAY_CALLBACK = WM_APP + 1;
constexpr UINT ICON_ID = 1;

class Win32Tray final : public TrayBackend {
 public:
  explicit Win32Tray(TrayCore& core) : core_(core) {}

  ~Win32Tray() override {
    if (added_) {
      NOTIFYICONDATAW data = icon_data();
      if (!Shell_NotifyIconW(NIM_DELETE, &data)) std::fputs("Error removing system tray icon\n", stderr);
    }
    if (window_) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    if (icon_) DestroyIcon(icon_);
  }

  Result<void> create() {
    window_ = create_hidden_window(TRAY_WINDOW_CLASS, on_message, this);
    if (!window_) return fail("cannot create the tray icon's window: error " + std::to_string(GetLastError()));
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    // Also when the program runs with more rights than Explorer.
    ChangeWindowMessageFilterEx(window_, taskbar_created_, MSGFLT_ALLOW, nullptr);
    if (core_.attributes().icon) icon_ = make_icon(*core_.attributes().icon);
    if (!add_icon()) return fail("cannot add the tray icon \"" + core_.attributes().id + "\"");
    return {};
  }

  void show_menu() override;

 private:
  NOTIFYICONDATAW icon_data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = ICON_ID;
    return data;
  }

  // `again` when the task bar says it was created. Another program may broadcast that while
  // our icon is still there: adding it then fails, but the icon is ours to update and remove.
  bool add_icon(bool again = false) {
    NOTIFYICONDATAW data = icon_data();
    data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (icon_ ? NIF_ICON : 0);
    data.uCallbackMessage = TRAY_CALLBACK;
    data.hIcon = icon_;
    const std::wstring tip = to_wide(core_.attributes().tooltip);
    tip.copy(data.szTip, std::size(data.szTip) - 1);
    added_ = Shell_NotifyIconW(NIM_ADD, &data) || (again && Shell_NotifyIconW(NIM_MODIFY, &data));
    if (!added_) return false;
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    return true;
  }

  static LRESULT CALLBACK on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void on_icon_message(UINT event, WPARAM anchor);

  TrayCore& core_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
  bool added_ = false;
};

void Win32Tray::on_icon_message(UINT event, WPARAM anchor) {
  TrayIconEvent e;
  e.position = {GET_X_LPARAM(anchor), GET_Y_LPARAM(anchor)};
  using K = TrayIconEventKind;
  using B = MouseButton;
  using S = MouseButtonState;
  auto set = [&e](K kind, B button, S state) {
    e.kind = kind;
    e.button = button;
    e.button_state = state;
  };
  switch (event) {
    case WM_LBUTTONDOWN: set(K::Click, B::Left, S::Down); break;
    case WM_LBUTTONUP: set(K::Click, B::Left, S::Up); break;
    case WM_RBUTTONDOWN: set(K::Click, B::Right, S::Down); break;
    case WM_RBUTTONUP: set(K::Click, B::Right, S::Up); break;
    case WM_MBUTTONDOWN: set(K::Click, B::Middle, S::Down); break;
    case WM_MBUTTONUP: set(K::Click, B::Middle, S::Up); break;
    case WM_LBUTTONDBLCLK: set(K::DoubleClick, B::Left, S::Up); break;
    case WM_RBUTTONDBLCLK: set(K::DoubleClick, B::Right, S::Up); break;
    case WM_MBUTTONDBLCLK: set(K::DoubleClick, B::Middle, S::Up); break;
    case WM_MOUSEMOVE: e.kind = K::Move; break;
    default: return;  // NIN_SELECT, WM_CONTEXTMENU, balloons: the button messages say it all
  }
  core_.icon_event(e);
}

void Win32Tray::show_menu() {
  const auto& menu = core_.attributes().menu;
  if (!menu) return;
  HMENU popup = CreatePopupMenu();
  if (!popup) return;
  for (std::size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    if (item.kind() == MenuItem::Kind::Separator) {
      AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (!item.enabled()) flags |= MF_GRAYED;
    if (item.kind() == MenuItem::Kind::Check && item.is_checked().value_or(false)) flags |= MF_CHECKED;
    AppendMenuW(popup, flags, i + 1, to_wide(item.text()).c_str());
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  // The menu closes on a click elsewhere only when its owner is in the foreground.
  SetForegroundWindow(window_);
  const UINT chosen =
      TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, cursor.x, cursor.y, window_, nullptr);
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(popup);
  if (chosen == 0 || chosen > menu->items.size()) return;
  // A handle of its own: the handler may end the application, and this icon with it.
  MenuItem item = menu->items[chosen - 1];
  if (item.kind() == MenuItem::Kind::Check) item.set_checked(!item.is_checked().value_or(false));
  core_.menu_item_chosen(item.id());
}

LRESULT CALLBACK Win32Tray::on_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && message == TRAY_CALLBACK && HIWORD(lparam) == ICON_ID) {
    self->on_icon_message(LOWORD(lparam), wparam);
    return 0;
  }
  if (self && message == self->taskbar_created_ && message != 0) {
    self->add_icon(/*again=*/true);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

Result<std::unique_ptr<TrayBackend>> create_tray_icon(TrayCore& core) {
  auto tray = std::make_unique<Win32Tray>(core);
  if (auto created = tray->create(); !created) return std::unexpected(created.error());
  return std::unique_ptr<TrayBackend>(std::move(tray));
}

}  // namespace webshell::win32
