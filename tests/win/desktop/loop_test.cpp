// The Win32 event loop: the setup step once it is ready, exit requests, work posted from
// other threads, and the end of the Windows session.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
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

TEST(Loop, WorkPostedOnceTheLoopHasEndedIsRefused) {
  RunLog log;
  std::optional<bool> taken_at_exit;
  log.on_exit = [&] {
    taken_at_exit = webshell::win32::post_to_loop([] { ADD_FAILURE() << "ran after the loop ended"; });
  };
  auto app = recorded_app(log, [](webshell::App& app) -> webshell::Result<void> {
    app.request_exit(0);
    return {};
  });
  EXPECT_EQ((*app)->run(), 0);
  ASSERT_TRUE(taken_at_exit) << "no final exit event";
  EXPECT_FALSE(*taken_at_exit);
}

// The shell's web views and its URL opener need COM on the loop's thread.
TEST(Loop, ItsThreadIsASingleThreadedApartmentWhileItRuns) {
  auto apartment = [] {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
  };
  bool while_running = false;
  bool after = true;
  int code = -1;
  // A thread of its own, whose apartment nothing else in this program touched.
  std::thread loop([&] {
    auto app = make_app(unique_identifier(), {}, [&](webshell::App& app) -> webshell::Result<void> {
      while_running = apartment();
      app.request_exit(0);
      return {};
    });
    code = (*app)->run();
    after = apartment();
    app.reset();
  });
  loop.join();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(while_running);
  EXPECT_FALSE(after) << "the loop left its apartment open";
}

constexpr const wchar_t* DROP_VAR = L"DESKTOP_DROP_QUEUED_WORK";

// Posts again when it goes, as work may that holds the last handle of something that posts
// (or of the application) when it goes.
struct PostsWhenDestroyed {
  std::optional<bool>* posted;
  ~PostsWhenDestroyed() { *posted = webshell::win32::post_to_loop([] {}); }
};

// Not a test of its own: work still queued when the loop window closes is dropped. Were it
// destroyed under the queue's lock, its post would wait for that lock for ever.
TEST(LoopChild, DropsQueuedWork) {
  if (!child_setting(DROP_VAR)) GTEST_SKIP() << "only run as a child started by a test";
  std::optional<bool> posted_while_dropped;
  {
    auto app = make_app(unique_identifier());
    ASSERT_TRUE(open_window(**app));
    auto work = std::make_shared<PostsWhenDestroyed>(&posted_while_dropped);
    ASSERT_TRUE(webshell::win32::post_to_loop([work] { ADD_FAILURE() << "no loop ran"; }));
  }  // the loop window closes with the work queued
  ASSERT_TRUE(posted_while_dropped) << "the work was not dropped";
  EXPECT_FALSE(*posted_while_dropped) << "no loop will run it";
}

TEST(Loop, QueuedWorkIsDroppedOutsideTheQueuesLock) {
  ChildTest child("LoopChild.DropsQueuedWork", DROP_VAR, L"1");
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.exit_code(90s), 0u) << "the child failed, or hung while dropping the work";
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
