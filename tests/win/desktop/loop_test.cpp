// The Win32 event loop: the setup step once it is ready, exit requests, work posted from
// other threads, and the end of the Windows session.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop.h"
#include "webshell/win32/webview_host.h"
#include "webshell/win32/window_classes_win.h"

namespace {

using namespace desktop_test;
using webshell::RunEventKind;

// Records the run events the facilities are told of, and whether windows were still shown
// when the final exit event came.
struct RunLog {
  std::vector<std::pair<RunEventKind, int>> events;
  bool windows_shown_at_exit = false;
  std::function<void()> on_exit;  // once the final exit event is recorded
};

class RecordingPlugin final : public webshell::Plugin {
 public:
  explicit RecordingPlugin(RunLog& log) : log_(log) {}
  std::string_view name() const override { return "recording"; }
  void on_run_event(webshell::App& app, const webshell::RunEvent& event) override {
    log_.events.emplace_back(event.kind, event.exit_code);
    if (event.kind != RunEventKind::Exit) return;
    for (auto& window : app.core().windows()) log_.windows_shown_at_exit |= window.state().visible;
    if (log_.on_exit) log_.on_exit();
  }

 private:
  RunLog& log_;
};

std::unique_ptr<DesktopApp> recorded_app(RunLog& log, webshell::SetupFn setup) {
  std::vector<std::unique_ptr<webshell::Plugin>> plugins;
  plugins.push_back(std::make_unique<RecordingPlugin>(log));
  return make_app(unique_identifier(), std::move(plugins), std::move(setup));
}

webshell::Result<void> open_window(webshell::App& app) {
  auto window = webshell::WindowBuilder(app, "main", webshell::WebviewUrl::app("index.html")).title("loop").build();
  if (!window) return std::unexpected(window.error());
  return {};
}

TEST(Loop, RunsTheSetupOnceAndEndsWithTheCodeOfTheExitRequest) {
  RunLog log;
  int setups = 0;
  auto app = recorded_app(log, [&](webshell::App& app) -> webshell::Result<void> {
    ++setups;
    if (auto ok = open_window(app); !ok) return ok;
    app.request_exit(7);
    return {};
  });
  EXPECT_FALSE((*app)->core().backend().post_exit(1)) << "no loop runs yet";

  EXPECT_EQ((*app)->run(), 7);
  EXPECT_EQ(setups, 1);
  const std::vector<std::pair<RunEventKind, int>> expected{
      {RunEventKind::Ready, 0}, {RunEventKind::ExitRequested, 7}, {RunEventKind::Exit, 7}};
  EXPECT_EQ(log.events, expected);
  // Saved while the windows still showed; hidden by the clean-up after.
  EXPECT_TRUE(log.windows_shown_at_exit);
  EXPECT_FALSE((*app)->get_window("main")->state().visible);
  EXPECT_FALSE((*app)->core().backend().post_exit(0)) << "the loop is gone";
}

TEST(Loop, WorkPostedFromOtherThreadsRunsOnTheLoopThreadInOrder) {
  RunLog log;
  std::vector<int> order;
  std::vector<DWORD> threads;
  std::thread poster;
  auto app = recorded_app(log, [&](webshell::App& app) -> webshell::Result<void> {
    poster = std::thread([&, app]() mutable {
      for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(webshell::win32::post_to_loop([&, i] {
          order.push_back(i);
          threads.push_back(GetCurrentThreadId());
        }));
      EXPECT_TRUE(webshell::win32::post_to_loop([app]() mutable { app.request_exit(0); }));
    });
    return {};
  });
  EXPECT_EQ((*app)->run(), 0);
  poster.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  for (DWORD thread : threads) EXPECT_EQ(thread, GetCurrentThreadId());
  app.reset();
  EXPECT_FALSE(webshell::win32::post_to_loop([] {})) << "no loop window is left";
}

constexpr const wchar_t* SESSION_LOG_VAR = L"DESKTOP_SESSION_LOG";

// Not a test of its own: a program with a window that the test below ends as the session
// ends. At the final exit it writes what its facilities were told into the file its parent
// names: a line per run event, and whether a window still showed.
TEST(LoopChild, EndsWithTheSession) {
  auto log_file = child_setting(SESSION_LOG_VAR);
  if (!log_file) GTEST_SKIP() << "only run as a child started by a test";
  RunLog log;
  log.on_exit = [&] {
    std::ofstream out(std::filesystem::path(*log_file), std::ios::binary);
    for (auto [kind, code] : log.events) out << int(kind) << " " << code << "\n";
    out << (log.windows_shown_at_exit ? "shown" : "hidden") << "\n";
  };
  auto app = recorded_app(log, open_window);
  (**app).run();
  ADD_FAILURE() << "the loop ended by itself";
  std::fflush(nullptr);
  std::_Exit(1);
}

TEST(Loop, TheEndOfTheSessionRunsTheFinalExitWithoutAnExitRequestAndEndsTheProcessWithZero) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const auto log_file = std::filesystem::path(temp) / ("session-" + unique_identifier() + ".log");
  ChildTest child("LoopChild.EndsWithTheSession", SESSION_LOG_VAR, log_file.wstring());
  ASSERT_TRUE(child.started());
  HWND loop = nullptr;
  ASSERT_TRUE(pump_until([&] {
    auto loops = windows_of(webshell::win32::LOOP_WINDOW_CLASS, child.id());
    loop = loops.empty() ? nullptr : loops[0];
    return loop && find_window(webshell::win32::WINDOW_CLASS, "loop", child.id());
  })) << "the child did not come up";

  DWORD_PTR answer = FALSE;
  ASSERT_TRUE(SendMessageTimeoutW(loop, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer));
  EXPECT_EQ(answer, DWORD_PTR(TRUE));
  // A cancelled shutdown changes nothing.
  ASSERT_TRUE(SendMessageTimeoutW(loop, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, nullptr));
  EXPECT_TRUE(child.running());
  EXPECT_FALSE(std::filesystem::exists(log_file));

  SendMessageTimeoutW(loop, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, nullptr);
  EXPECT_EQ(child.exit_code(), 0u);
  const std::string ready = std::to_string(int(RunEventKind::Ready));
  const std::string exit = std::to_string(int(RunEventKind::Exit));
  EXPECT_EQ(read_file(log_file), ready + " 0\n" + exit + " 0\nshown\n");
  std::error_code ignored;
  std::filesystem::remove(log_file, ignored);
}

}  // namespace
