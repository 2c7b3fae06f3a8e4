// The Win32 event loop: the setup step once it is ready, exit requests, work posted from
// other threads, and the end of the Windows session.
#include <windows.h>

#include <gtest/gtest.h>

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
};

class RecordingPlugin final : public webshell::Plugin {
 public:
  explicit RecordingPlugin(RunLog& log) : log_(log) {}
  std::string_view name() const override { return "recording"; }
  void on_run_event(webshell::App& app, const webshell::RunEvent& event) override {
    log_.events.emplace_back(event.kind, event.exit_code);
    if (event.kind == RunEventKind::Exit)
      for (auto& window : app.core().windows()) log_.windows_shown_at_exit |= window.state().visible;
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

HWND loop_window() {
  auto loops = windows_of(webshell::win32::LOOP_WINDOW_CLASS, GetCurrentProcessId());
  return loops.empty() ? nullptr : loops.back();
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

TEST(Loop, TheEndOfTheSessionRunsTheFinalExitWithoutAnExitRequest) {
  RunLog log;
  std::vector<std::pair<RunEventKind, int>> before_end;
  LRESULT query_answer = FALSE;
  auto app = recorded_app(log, [&](webshell::App& app) -> webshell::Result<void> {
    if (auto ok = open_window(app); !ok) return ok;
    webshell::win32::post_to_loop([&] {
      HWND loop = loop_window();
      query_answer = SendMessageW(loop, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
      // A cancelled shutdown changes nothing.
      SendMessageW(loop, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
      before_end = log.events;
      SendMessageW(loop, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    });
    return {};
  });
  EXPECT_EQ((*app)->run(), 0);
  EXPECT_EQ(query_answer, TRUE);
  EXPECT_EQ(before_end, (std::vector<std::pair<RunEventKind, int>>{{RunEventKind::Ready, 0}}));
  EXPECT_EQ(log.events, (std::vector<std::pair<RunEventKind, int>>{{RunEventKind::Ready, 0}, {RunEventKind::Exit, 0}}));
  EXPECT_TRUE(log.windows_shown_at_exit);
  EXPECT_FALSE((*app)->get_window("main")->state().visible);
}

}  // namespace
