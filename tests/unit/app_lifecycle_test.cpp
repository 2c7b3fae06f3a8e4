// The application's life on the in-memory platform: facilities in order, the setup step,
// the exit path and its clean-up.
#include <gtest/gtest.h>

#include "test_app.h"

namespace {

using tavrin::testing::make_test_app;
using webshell::RunEventKind;

// A facility that writes what it sees into a shared journal.
class JournalPlugin final : public webshell::Plugin {
 public:
  // Appends entries of the form "name:event" to a journal the test owns, held by reference, so the
  // journal must outlive the plugin. When fail_init is set, initialize fails.
  JournalPlugin(std::string name, std::vector<std::string>& journal, bool fail_init = false)
      : name_(std::move(name)), journal_(journal), fail_init_(fail_init) {}
  std::string_view name() const override { return name_; }
  webshell::Result<void> initialize(webshell::App&) override {
    journal_.push_back(name_ + ":init");
    // The init entry is written before the failure, so the journal shows which facility broke.
    if (fail_init_) return webshell::fail(name_ + " broke");
    return {};
  }
  void on_window_created(webshell::Window& w) override { journal_.push_back(name_ + ":created:" + w.label()); }
  void on_run_event(webshell::App& app, const webshell::RunEvent& e) override {
    static const char* names[] = {"ready", "exit-requested", "exit"};
    // Names are indexed by the event kind's integer value, so the table must follow the enum's
    // order: ready, exit-requested, exit.
    std::string entry = name_ + ":" + names[static_cast<int>(e.kind)];
    if (e.kind == RunEventKind::Exit) {
      // At the final exit event the windows still have their live state.
      if (auto main = app.get_window("main")) entry += main->state().visible ? ":visible" : ":hidden";
      // The resource count shows whether clean-up has run when the final event arrives. make_main
      // adds one resource, so "resources=1" means the event comes before the release.
      entry += ":resources=" + std::to_string(app.resources().size());
    }
    journal_.push_back(entry);
  }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
  bool fail_init_;
};

// Four journal plugins share one journal, registered in this order. The tests expect every event
// to reach them in the same order.
std::vector<std::unique_ptr<webshell::Plugin>> journal_plugins(std::vector<std::string>& journal) {
  std::vector<std::unique_ptr<webshell::Plugin>> plugins;
  for (const char* name : {"single-instance", "window-state", "opener", "autostart"})
    plugins.push_back(std::make_unique<JournalPlugin>(name, journal));
  return plugins;
}

// Shared setup step. It builds the main window and registers one resource, so the exit tests can
// watch that resource being released.
webshell::Result<void> make_main(webshell::App& app) {
  auto built = webshell::WindowBuilder(app, "main", webshell::WebviewUrl::app("index.html")).build();
  if (!built) return std::unexpected(built.error());
  app.resources().add(std::make_shared<int>(1));
  return {};
}

// All inits happen at build time, then every ready event, then setup. Setup's window creation
// reaches each facility, then come exit-requested and the final exit, each in registration order.
TEST(AppLifecycle, FacilitiesSeeEverythingInRegistrationOrder) {
  std::vector<std::string> journal;
  auto t = make_test_app(journal_plugins(journal), [&](webshell::App& app) {
    journal.push_back("setup");
    return make_main(app);
  });
  // The memory backend runs this callback once run() starts its loop, so the exit is requested
  // from inside the loop.
  t.backend->schedule([&] { t.app.request_exit(0); });
  EXPECT_EQ(t.app.run(), 0);
  const std::vector<std::string> expected{
      "single-instance:init", "window-state:init", "opener:init", "autostart:init",
      "single-instance:ready", "window-state:ready", "opener:ready", "autostart:ready",
      "setup",
      "single-instance:created:main", "window-state:created:main", "opener:created:main", "autostart:created:main",
      "single-instance:exit-requested", "window-state:exit-requested", "opener:exit-requested", "autostart:exit-requested",
      "single-instance:exit:visible:resources=1", "window-state:exit:visible:resources=1",
      "opener:exit:visible:resources=1", "autostart:exit:visible:resources=1",
  };
  EXPECT_EQ(journal, expected);
}

// Two windows, plus a resource added from within the loop. After run(), the resource is destroyed
// and the list is empty, and both windows are hidden and released.
TEST(AppLifecycle, ExitCleanUpReleasesResourcesAndHidesEveryWindow) {
  std::vector<std::string> journal;
  auto t = make_test_app(journal_plugins(journal), [&](webshell::App& app) {
    if (auto ok = make_main(app); !ok) return ok;
    auto buddy = webshell::WindowBuilder(app, "buddy", webshell::WebviewUrl::app("index.html")).build();
    return buddy ? webshell::Result<void>{} : std::unexpected(buddy.error());
  });
  // The flag is shared so that it survives the Flag object whose destructor sets it. Reading it
  // after run() proves the destructor ran.
  auto released = std::make_shared<bool>(false);
  struct Flag {
    std::shared_ptr<bool> flag;
    ~Flag() { *flag = true; }
  };
  t.backend->schedule([&] {
    t.app.resources().add(std::make_shared<Flag>(Flag{released}));
    t.app.request_exit(0);
  });
  EXPECT_EQ(t.app.run(), 0);
  EXPECT_TRUE(*released);
  EXPECT_EQ(t.app.resources().size(), 0u);
  EXPECT_FALSE(t.window("main").live.visible);
  EXPECT_FALSE(t.window("buddy").live.visible);
  EXPECT_TRUE(t.window("main").released);
  EXPECT_TRUE(t.window("buddy").released);
}

// With nothing scheduled, the backend's queue empties and the loop ends. No exit-requested event
// is sent, but the final exit event and the clean-up still run.
TEST(AppLifecycle, SessionEndRunsTheFinalExitWithoutARequest) {
  std::vector<std::string> journal;
  auto t = make_test_app(journal_plugins(journal), make_main);
  // The queue runs dry: the platform ends the loop as at the end of the user's session.
  EXPECT_EQ(t.app.run(), 0);
  EXPECT_EQ(std::count_if(journal.begin(), journal.end(), [](auto& e) { return e.find("exit-requested") != std::string::npos; }), 0);
  // The last entry is the last facility's final exit. At that point the window is still visible
  // and the resource has not yet been released.
  EXPECT_EQ(journal.back(), "autostart:exit:visible:resources=1");
  EXPECT_EQ(t.app.resources().size(), 0u);
}

// The second callback fails the test if it runs. The exit request must stop the loop before any
// callback queued after it.
TEST(AppLifecycle, ExitCodeIsTheRequestedOne) {
  auto t = make_test_app({}, make_main);
  t.backend->schedule([&] { t.app.request_exit(7); });
  t.backend->schedule([&] { ADD_FAILURE() << "the loop went on after the exit request"; });
  EXPECT_EQ(t.app.run(), 7);
}

// Facilities initialise in registration order, and the first failure ends the build. Here "c"
// never initialises, and the build's error carries the failing plugin's message.
TEST(AppLifecycle, AFacilityThatFailsToInitialiseFailsTheBuild) {
  std::vector<std::string> journal;
  std::vector<std::unique_ptr<webshell::Plugin>> plugins;
  plugins.push_back(std::make_unique<JournalPlugin>("a", journal));
  plugins.push_back(std::make_unique<JournalPlugin>("b", journal, /*fail_init=*/true));
  plugins.push_back(std::make_unique<JournalPlugin>("c", journal));
  webshell::Builder builder;
  for (auto& p : plugins) builder.plugin(std::move(p));
  auto app = builder.build(tavrin::testing::test_context(), std::make_unique<webshell::testing::MemoryBackend>());
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().message, "b broke");
  EXPECT_EQ(journal, (std::vector<std::string>{"a:init", "b:init"}));
}

// A failed setup is handed to the backend as its setup error, and the loop then runs none of the
// scheduled callbacks.
TEST(AppLifecycle, SetupErrorIsReportedAndNothingRuns) {
  auto t = make_test_app({}, [](webshell::App&) -> webshell::Result<void> { return webshell::fail("no window"); });
  t.backend->schedule([] { ADD_FAILURE() << "callbacks ran after a failed setup"; });
  t.app.run();
  EXPECT_EQ(t.backend->setup_error, "no window");
}

// Labels are compared case-sensitively, and a duplicate label fails to build. When the platform
// fails to create a window (fail_create), that label is not registered either.
TEST(AppLifecycle, WindowLabelsAreUniqueAndLookedUp) {
  auto t = make_test_app();
  auto first = webshell::WindowBuilder(t.app, "main", webshell::WebviewUrl::app("index.html")).build();
  ASSERT_TRUE(first);
  EXPECT_FALSE(webshell::WindowBuilder(t.app, "main", webshell::WebviewUrl::app("index.html")).build());
  EXPECT_TRUE(t.app.get_window("main"));
  EXPECT_FALSE(t.app.get_window("Main"));
  t.record->fail_create = "buddy";
  EXPECT_FALSE(webshell::WindowBuilder(t.app, "buddy", webshell::WebviewUrl::app("index.html")).build());
  EXPECT_FALSE(t.app.get_window("buddy"));
}

// The first load passes through the navigation handler. A target that does not parse as a URL is
// refused before the handler is asked, and the current URL stays as it was.
TEST(AppLifecycle, UnparsableNavigationIsCancelled) {
  auto t = make_test_app();
  int handler_calls = 0;
  auto w = webshell::WindowBuilder(t.app, "main", webshell::WebviewUrl::app("index.html"))
               .on_navigation([&](const webshell::Url&) { ++handler_calls; return true; })
               .build();
  ASSERT_TRUE(w);
  EXPECT_EQ(handler_calls, 1);  // the first load went through the handler
  EXPECT_EQ(t.window("main").current_url, "tavrin://tavrin.localhost/index.html");
  EXPECT_FALSE(t.window("main").attempt_navigation("not a url"));
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(t.window("main").current_url, "tavrin://tavrin.localhost/index.html");
}

}  // namespace

namespace {

// The exit path in its order: the facilities' final exit event, the tray icon removed, the
// resources released, then every window hidden.
TEST(AppLifecycle, ExitStepsRunInOrder) {
  // The recorder writes into the backend's own call record, so the plugin's events and the
  // platform's calls interleave in a single list.
  struct Recorder final : webshell::Plugin {
    explicit Recorder(std::vector<std::string>& calls) : calls(calls) {}
    std::string_view name() const override { return "recorder"; }
    void on_run_event(webshell::App&, const webshell::RunEvent& e) override {
      if (e.kind == RunEventKind::Exit) calls.push_back("final-exit-event");
    }
    std::vector<std::string>& calls;
  };
  struct Resource {
    std::vector<std::string>& calls;
    ~Resource() { calls.push_back("resource:released"); }
  };
  auto backend = std::make_unique<webshell::testing::MemoryBackend>();
  // The raw pointer is kept before the backend is moved into the builder. From then on the app
  // owns the backend, and the pointer is only used while the app lives.
  auto* raw = backend.get();
  auto& calls = raw->record()->calls;
  webshell::Builder builder;
  builder.plugin(std::make_unique<Recorder>(calls));
  builder.setup([&calls](webshell::App& app) -> webshell::Result<void> {
    if (auto ok = make_main(app); !ok) return ok;
    app.resources().add(std::make_shared<Resource>(Resource{calls}));
    auto tray = webshell::TrayIconBuilder("icon").build(app);
    return tray ? webshell::Result<void>{} : std::unexpected(tray.error());
  });
  auto app = builder.build(tavrin::testing::test_context(), std::move(backend));
  ASSERT_TRUE(app);
  raw->schedule([&] { app->request_exit(0); });
  EXPECT_EQ(app->run(), 0);
  // Only calls from the backend's "exit:0" onward are compared, so nothing recorded during setup
  // affects the check.
  auto first = std::find(calls.begin(), calls.end(), "exit:0");
  ASSERT_NE(first, calls.end());
  EXPECT_EQ(std::vector<std::string>(first, calls.end()),
            (std::vector<std::string>{"exit:0", "final-exit-event", "tray:removed:icon", "resource:released",
                                      "main:hide"}));
}

}  // namespace

namespace {

// With no loop to take the request, the exit request cleans up and ends the process itself.
TEST(AppLifecycleDeathTest, ExitRequestWithoutALoopCleansUpAndEndsWithTheCode) {
  struct Resource {
    // The destructor writes to stderr. EXPECT_EXIT matches that text to prove the clean-up ran
    // before the process ended.
    ~Resource() { std::fputs("resource released\n", stderr); }
  };
  auto t = make_test_app();
  ASSERT_TRUE(webshell::WindowBuilder(t.app, "main", webshell::WebviewUrl::app("index.html")).build());
  t.app.resources().add(std::make_shared<Resource>());
  // Because run() is never called, request_exit itself releases the resources and ends the process
  // with code 3.
  EXPECT_EXIT(t.app.request_exit(3), ::testing::ExitedWithCode(3), "resource released");
}

}  // namespace
