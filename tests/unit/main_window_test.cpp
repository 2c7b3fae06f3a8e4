// The setup step's main window, closing to the tray and bringing the window back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/main_window.h"
#include "shell/page_script.h"
#include "test_app.h"

namespace {

using tavrin::testing::make_test_app;
using tavrin::testing::TestApp;

// Every test gets its own, empty per-user folders.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("tavrin-main-window-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  TestApp start(bool hidden) {
    auto t = make_test_app({}, [hidden](webshell::App& app) { return tavrin::setup_app(app, hidden); });
    auto ready = t.app.core().ready();
    EXPECT_TRUE(ready) << (ready ? "" : ready.error().message);
    return t;
  }

  std::filesystem::path home_;
};

TEST_F(MainWindowTest, MainWindowAttributes) {
  auto t = start(false);
  const auto& a = t.window("main").attrs;
  EXPECT_EQ(a.label, "main");
  EXPECT_EQ(a.url.kind, webshell::WebviewUrl::Kind::App);
  EXPECT_EQ(a.url.value, "index.html");
  EXPECT_EQ(a.title, "تافرين");
  ASSERT_TRUE(a.inner_size);
  EXPECT_EQ(*a.inner_size, (webshell::LogicalSize{1360, 880}));
  EXPECT_EQ(a.min_width, 900);
  EXPECT_EQ(a.min_height, 600);
  EXPECT_TRUE(a.center);
  EXPECT_FALSE(a.position);
  EXPECT_TRUE(a.visible);
  EXPECT_TRUE(a.resizable);
  EXPECT_TRUE(a.decorations);
  EXPECT_FALSE(a.transparent);
  EXPECT_FALSE(a.always_on_top);
  EXPECT_FALSE(a.skip_taskbar);
  EXPECT_TRUE(a.focused);
  EXPECT_FALSE(a.drag_drop_handler);
  EXPECT_TRUE(a.navigation_handler);
  // The page script is the window's own only script, for the main frame alone; facilities'
  // scripts come after it.
  ASSERT_FALSE(a.init_scripts.empty());
  EXPECT_EQ(a.init_scripts.front().code, tavrin::build_page_script());
  EXPECT_TRUE(a.init_scripts.front().main_frame_only);
  // The start page was the first load, through the asset origin.
  EXPECT_EQ(t.window("main").history.front(), "tavrin://tavrin.localhost/index.html");
}

TEST_F(MainWindowTest, HiddenFlagCreatesTheWindowHidden) {
  EXPECT_FALSE(start(true).window("main").attrs.visible);
  EXPECT_TRUE(start(false).window("main").attrs.visible);
}

TEST_F(MainWindowTest, MainWindowFailureFailsTheSetup) {
  auto t = make_test_app({}, [](webshell::App& app) { return tavrin::setup_app(app, false); });
  t.record->fail_create = "main";
  auto ready = t.app.core().ready();
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().message, "cannot create window main");
}

TEST_F(MainWindowTest, ClosingHidesAndKeepsTheWindow) {
  auto t = start(false);
  auto& main = t.window("main");
  EXPECT_FALSE(main.request_close());  // the close is prevented
  EXPECT_FALSE(main.live.visible);
  EXPECT_TRUE(t.app.get_window("main"));
  EXPECT_EQ(t.record->calls.back(), "main:hide");

  // A failing hide leaves the window open and reports nothing.
  main.live.visible = true;
  t.record->failing["main:hide"] = "denied";
  EXPECT_FALSE(main.request_close());
  EXPECT_TRUE(main.live.visible);
}

TEST_F(MainWindowTest, OtherEventsAreIgnored) {
  auto t = start(false);
  auto& main = t.window("main");
  auto calls = t.record->calls.size();
  for (auto kind : {webshell::WindowEventKind::Moved, webshell::WindowEventKind::Resized,
                    webshell::WindowEventKind::Focused, webshell::WindowEventKind::ThemeChanged,
                    webshell::WindowEventKind::Destroyed, webshell::WindowEventKind::DragDrop}) {
    webshell::WindowEvent event(kind);
    EXPECT_TRUE(main.core.emit(event));
    EXPECT_FALSE(event.close_prevented());
  }
  EXPECT_EQ(t.record->calls.size(), calls);
}

TEST_F(MainWindowTest, ShowMainUnminimisesShowsAndFocusesEvenWhenAStepFails) {
  auto t = start(true);
  auto& main = t.window("main");
  main.live.minimized = true;
  t.record->calls.clear();
  tavrin::show_main(t.app);
  EXPECT_EQ(t.record->calls, (std::vector<std::string>{"main:unminimize", "main:show", "main:set_focus"}));
  EXPECT_TRUE(main.live.visible);
  EXPECT_FALSE(main.live.minimized);
  EXPECT_TRUE(main.live.focused);

  t.record->calls.clear();
  t.record->failing["main:unminimize"] = "x";
  t.record->failing["main:show"] = "y";
  tavrin::show_main(t.app);
  EXPECT_EQ(t.record->calls, (std::vector<std::string>{"main:unminimize", "main:show", "main:set_focus"}));
}

// Where each window's page goes when the platform has made its web view again: the main
// window back to the service page it showed, else to the start page; the companion back to
// the page it showed.
TEST_F(MainWindowTest, AWebViewMadeAgainGoesBackToAServicePageOrToTheStartPage) {
  auto t = start(false);
  struct Case {
    const char* last;
    webshell::WebviewUrl::Kind kind;
    const char* address;
  };
  using Kind = webshell::WebviewUrl::Kind;
  const Case main_cases[] = {
      {"https://tavrinai.com/jobs?page=2#top", Kind::External, "https://tavrinai.com/jobs?page=2#top"},
      {"http://tavrinai.com/inbox", Kind::External, "http://tavrinai.com/inbox"},
      {"https://app.tavrinai.com/inbox", Kind::External, "https://app.tavrinai.com/inbox"},
      {"tavrin://tavrin.localhost/index.html", Kind::App, "index.html"},
      {"https://accounts.google.com/signin/v2", Kind::App, "index.html"},
      {"https://nottavrinai.com/", Kind::App, "index.html"},
      {"ftp://tavrinai.com/file", Kind::App, "index.html"},
      {"about:blank", Kind::App, "index.html"},
      {"", Kind::App, "index.html"},  // it had shown nothing yet
  };
  for (const auto& c : main_cases) {
    const webshell::WebviewUrl to = t.window("main").core.restart_address(c.last);
    EXPECT_EQ(to.kind, c.kind) << c.last;
    EXPECT_EQ(to.value, c.address) << c.last;
  }
  const Case companion_cases[] = {
      {"https://tavrinai.com/buddy-float?off=1", Kind::External, "https://tavrinai.com/buddy-float?off=1"},
      {"", Kind::External, "https://tavrinai.com/buddy-float"},  // its start address
  };
  for (const auto& c : companion_cases) {
    const webshell::WebviewUrl to = t.window("buddy").core.restart_address(c.last);
    EXPECT_EQ(to.kind, c.kind) << c.last;
    EXPECT_EQ(to.value, c.address) << c.last;
  }
}

TEST_F(MainWindowTest, ShowMainWithoutAMainWindowDoesNothing) {
  auto t = make_test_app();
  tavrin::show_main(t.app);
  EXPECT_TRUE(t.record->calls.empty());
}

}  // namespace

// The handlers and the listener that the setup step leaves inside the application hold it
// and its windows only weakly: once the last outside handle goes, all of it is freed.
TEST_F(MainWindowTest, TheApplicationDoesNotOwnItself) {
  std::optional<webshell::WeakApp> app;
  std::optional<webshell::WeakWindow> main;
  {
    auto t = start(false);
    app = t.app.weak();
    main = t.app.get_window("main")->weak();
    // The handlers still reach the application while it lives.
    EXPECT_FALSE(t.window("main").attempt_navigation("https://outside.example/"));
    EXPECT_EQ(t.record->opened_urls, std::vector<std::string>{"https://outside.example/"});
  }
  EXPECT_FALSE(app->lock());
  EXPECT_FALSE(main->lock());
}
