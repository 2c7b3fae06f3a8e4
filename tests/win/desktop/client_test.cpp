// The real client running its own loop in a process of its own, as the user meets it:
// its icon in a real tray host (trayer, driven by xdotool) and the end of the session.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop.h"
#include "shell/constants.h"
#include "webshell/window_state.h"
#include "webshell/win32/text_win.h"
#include "webshell/win32/window_classes_win.h"

namespace {

using namespace desktop_test;
using webshell::win32::LOOP_WINDOW_CLASS;
using webshell::win32::TRAY_WINDOW_CLASS;
using webshell::win32::WINDOW_CLASS;

constexpr const wchar_t* CLIENT_ID_VAR = L"DESKTOP_CLIENT_IDENTIFIER";

// Not a test of its own: the client that the tests below start as a process.
TEST(DesktopClient, Runs) {
  auto identifier = child_setting(CLIENT_ID_VAR);
  if (!identifier) GTEST_SKIP() << "only run as a client started by a test";
  auto client = make_client(webshell::win32::to_utf8(*identifier));
  const int code = (**client).run();
  std::fflush(nullptr);
  std::_Exit(code);
}

class Client : public ::testing::Test {
 protected:
  void SetUp() override {
    identifier_ = unique_identifier();
    client_.emplace("DesktopClient.Runs", CLIENT_ID_VAR, webshell::win32::to_wide(identifier_));
    ASSERT_TRUE(client_->started());
    pid_ = client_->id();
    ASSERT_TRUE(pump_until([&] {
      main_ = find_window(WINDOW_CLASS, std::string(tavrin::MAIN_WINDOW_TITLE), pid_);
      return main_ && visible(main_) && !windows_of(TRAY_WINDOW_CLASS, pid_).empty();
    })) << "the client did not come up";
    forget_autostart();  // its first run switched autostart on
  }

  void TearDown() override {
    forget_autostart();
    client_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(roaming_folder(identifier_), ignored);
  }

  // The client's exit code once it ended; -1 when it is still running after `limit`.
  DWORD exit_code(std::chrono::milliseconds limit = 30s) { return client_->exit_code(limit); }

  std::optional<webshell::WindowStateRecord> saved_main_window() {
    auto saved = webshell::read_window_states(read_file(roaming_folder(identifier_) / ".window-state.json"));
    if (!saved || !saved->contains("main")) return std::nullopt;
    return saved->at("main");
  }

  void hide_main() {
    PostMessageW(main_, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(pump_until([&] { return !IsWindowVisible(main_); }));
  }

  std::string identifier_;
  std::optional<ChildTest> client_;
  DWORD pid_ = 0;
  HWND main_ = nullptr;
};

// Clicks the icon in the tray host (top left of the screen) with the given button until
// `done` holds: the icon may reach the host a moment after the client made it. A click is
// given long enough to be answered that a slow answer is not clicked away by the next one.
bool click_tray_icon_until(int button, const std::function<bool()>& done) {
  return pump_until(
      [&] {
        run_command(L"Z:\\usr\\bin\\xdotool search --onlyvisible --class trayer mousemove --window %1 12 16 click " +
                    std::to_wstring(button));
        return pump_until(done, 15s);
      },
      90s);
}

TEST_F(Client, TheIconInATrayHostShowsTheMainWindowOpensTheMenuAndQuits) {
  hide_main();
  EXPECT_TRUE(click_tray_icon_until(1, [&] { return visible(main_); })) << "a left click did not show the main window";

  hide_main();
  HWND menu = nullptr;
  ASSERT_TRUE(click_tray_icon_until(3, [&] { return (menu = open_menu(pid_)) != nullptr; }))
      << "no menu on a right click";
  EXPECT_FALSE(IsWindowVisible(main_)) << "a right click showed the main window";

  // From no selection, Up wraps round to the last item: quit.
  PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(exit_code(), 0u);
  auto saved = saved_main_window();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->visible) << "the window was hidden in the tray when the exit began";
}

TEST_F(Client, TheEndOfTheSessionSavesTheWindowStateAndEndsWithZero) {
  run_command(L"wineboot.exe --end-session");
  EXPECT_EQ(exit_code(), 0u);
  auto saved = saved_main_window();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->visible);
  EXPECT_EQ(saved->width, 1360u);
}

// The session's messages are sent, so they arrive inside whatever loop runs then: here the
// tray menu's.
TEST_F(Client, TheEndOfTheSessionWhileTheTrayMenuIsOpenEndsItLikewise) {
  hide_main();
  ASSERT_TRUE(click_tray_icon_until(3, [&] { return open_menu(pid_) != nullptr; })) << "no menu on a right click";
  HWND loop = windows_of(LOOP_WINDOW_CLASS, pid_).at(0);
  SendMessageTimeoutW(loop, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, nullptr);
  SendMessageTimeoutW(loop, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 10000, nullptr);
  EXPECT_EQ(exit_code(), 0u);
  auto saved = saved_main_window();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->visible);
}

TEST_F(Client, TheSessionMessagesFromAnotherProcessEndItLikewise) {
  HWND loop = windows_of(LOOP_WINDOW_CLASS, pid_).at(0);
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(loop, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &answer));
  EXPECT_EQ(answer, DWORD_PTR(TRUE));
  SendMessageTimeoutW(loop, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 10000, nullptr);
  EXPECT_EQ(exit_code(), 0u);
  auto saved = saved_main_window();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->visible);
}

}  // namespace
