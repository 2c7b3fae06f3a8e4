// New windows that pages ask for: which open, what they are, where they may go, and that
// they have no page commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "context/permissions.h"
#include "shell/main_window.h"
#include "test_app.h"

namespace {

using tavrin::testing::make_test_app;
using tavrin::testing::TestApp;
using webshell::testing::MemoryWindow;

// The client's two windows from the real setup step, in empty per-user folders.
class NewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("tavrin-new-window-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home_ / "etc-xdg").c_str(), 1);
    start();
  }
  void TearDown() override {
    t_.reset();
    std::filesystem::remove_all(home_);
  }

  void start() {
    auto context = tavrin::testing::test_context();
    auto permissions = tavrin::build_permission_table();
    ASSERT_TRUE(permissions);
    context.permissions = std::move(*permissions);
    context.default_window_icon = webshell::RgbaIcon{{1, 2, 3, 4}, 1, 1};
    t_.emplace(make_test_app({}, [](webshell::App& app) { return tavrin::setup_app(app, false); }, std::move(context)));
    ASSERT_TRUE(t_->app.core().ready());
    t_->record->calls.clear();
  }

  MemoryWindow& window(const std::string& label) { return t_->window(label); }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (auto& window : t_->app.core().windows()) out.push_back(window.label());
    return out;
  }

  std::filesystem::path home_;
  std::optional<TestApp> t_;
};

TEST_F(NewWindowTest, WhatOpensAWindowAndWhatGoesToTheBrowser) {
  struct Row {
    const char* url;
    const char* loaded;  // what the new window shows; "" when none opens
    const char* opened;  // what the desktop's handler received; "" for nothing
    // From the companion, which shows only its own page: the main window loads it instead.
    bool buddy_sends_to_main = false;
  };
  const Row rows[] = {
      {"", "about:blank", ""},  // window.open() without an address
      {"about:blank", "about:blank", ""},
      {"blob:https://tavrinai.com/5f1e", "blob:https://tavrinai.com/5f1e", ""},
      {"data:text/html,<p>1</p>", "data:text/html,<p>1</p>", ""},
      {"https://tavrinai.com/print?id=7", "https://tavrinai.com/print?id=7", "", true},
      {"https://accounts.google.com/o/oauth2/auth", "https://accounts.google.com/o/oauth2/auth", "", true},
      {"tavrin://tavrin.localhost/index.html", "tavrin://tavrin.localhost/index.html", ""},
      // outside the service: the browser, and no window
      {"https://example.org/report?a=1", "", "https://example.org/report?a=1"},
      {"mailto:help@example.com", "", "mailto:help@example.com"},
      // neither a window nor the desktop
      {"javascript:print()", "", ""},
      {"blob:https://other.example/5f1e", "", ""},
      {"blob:null/5f1e", "", ""},
      {"file:///etc/passwd", "", ""},
      {"http://[::1/", "", ""},
  };
  for (const std::string from : {"main", "buddy"}) {
    for (const Row& row : rows) {
      start();
      const auto before = labels();
      const bool to_main = from == "buddy" && row.buddy_sends_to_main;
      MemoryWindow* opened = window(from).request_new_window(row.url);
      ASSERT_EQ(opened != nullptr, *row.loaded != 0 && !to_main) << from << " " << row.url;
      std::vector<std::string> handed;
      if (*row.opened) handed.push_back(row.opened);
      EXPECT_EQ(t_->record->opened_urls, handed) << from << " " << row.url;
      if (opened) {
        EXPECT_EQ(opened->history, (std::vector<std::string>{row.loaded})) << from << " " << row.url;
        EXPECT_EQ(labels().size(), before.size() + 1) << from << " " << row.url;
      } else {
        EXPECT_EQ(labels(), before) << from << " " << row.url;
      }
      // The companion never moves; the main window only to take what the companion sends.
      EXPECT_EQ(window("buddy").history.size(), 1u) << from << " " << row.url;
      if (to_main) {
        ASSERT_EQ(window("main").history.size(), 2u) << row.url;
        EXPECT_EQ(window("main").history.back(), row.loaded);
        EXPECT_TRUE(window("main").live.visible);
      } else {
        EXPECT_EQ(window("main").history.size(), 1u) << from << " " << row.url;
      }
    }
  }
}

TEST_F(NewWindowTest, APlainWindowOfItsOwn) {
  MemoryWindow* opened = window("main").request_new_window("blob:https://tavrinai.com/1");
  ASSERT_TRUE(opened);
  const auto& a = opened->attrs;
  EXPECT_NE(a.label, "main");
  EXPECT_NE(a.label, "buddy");
  EXPECT_EQ(a.opener, "main");
  EXPECT_TRUE(a.init_scripts.empty());  // neither the page script nor a facility's
  ASSERT_TRUE(a.icon);
  EXPECT_EQ(a.icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(a.title, "");
  EXPECT_TRUE(a.visible && a.decorations && a.resizable && a.focused);
  EXPECT_FALSE(a.transparent || a.always_on_top || a.skip_taskbar);
  EXPECT_FALSE(a.drag_drop_handler);
  ASSERT_TRUE(a.inner_size);
  EXPECT_EQ(*a.inner_size, (webshell::LogicalSize{1360, 880}));  // as large as the main window
  // A second one gets a label of its own.
  MemoryWindow* second = window("main").request_new_window("");
  ASSERT_TRUE(second);
  EXPECT_NE(second->attrs.label, a.label);
}

TEST_F(NewWindowTest, ItsNavigationsFollowTheMainWindowsRuleAndStayInIt) {
  // Opened from the companion, whose own rule would send service pages to the main window.
  MemoryWindow* opened = window("buddy").request_new_window("about:blank");
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->attempt_navigation("https://tavrinai.com/jobs"));
  EXPECT_TRUE(opened->attempt_navigation("https://tavrinai.com/login"));
  EXPECT_FALSE(opened->attempt_navigation("https://example.org/x"));
  EXPECT_EQ(opened->current_url, "https://tavrinai.com/login");
  EXPECT_EQ(t_->record->opened_urls, (std::vector<std::string>{"https://example.org/x"}));
  // Nothing reached the main window: no navigation, not brought forward.
  EXPECT_EQ(window("main").history.size(), 1u);
  for (auto& call : t_->record->calls) EXPECT_FALSE(call.starts_with("main:")) << call;

  // Its own new windows follow the same rule.
  EXPECT_TRUE(opened->request_new_window("blob:https://tavrinai.com/2"));
  EXPECT_FALSE(opened->request_new_window("https://example.org/y"));
  EXPECT_EQ(t_->record->opened_urls.back(), "https://example.org/y");
}

TEST_F(NewWindowTest, ItsPagesHaveNoCommands) {
  MemoryWindow* opened = window("main").request_new_window("https://tavrinai.com/print");
  ASSERT_TRUE(opened);
  t_->record->calls.clear();
  for (const char* command : {"plugin:window|show", "plugin:window|set_focus", "plugin:app|version",
                              "plugin:__channel__|fetch"}) {
    for (const char* page : {"https://tavrinai.com/print", "tavrin://tavrin.localhost/index.html"}) {
      auto answer = opened->invoke(page, command, webshell::JsonValue{{"label", "main"}});
      EXPECT_EQ(answer.kind, webshell::PageCallAnswer::Kind::None) << command << " " << page;
    }
  }
  EXPECT_TRUE(t_->record->calls.empty());
  // The windows it came from still answer.
  EXPECT_EQ(window("main").invoke("https://tavrinai.com/x", "plugin:window|show").kind,
            webshell::PageCallAnswer::Kind::Resolved);
}

TEST_F(NewWindowTest, ItsCloseButtonClosesItAndTheExitPutsItAway) {
  MemoryWindow* closed = window("main").request_new_window("about:blank");
  MemoryWindow* kept = window("main").request_new_window("about:blank");
  ASSERT_TRUE(closed && kept);
  const std::string closed_label = closed->attrs.label;
  EXPECT_TRUE(closed->request_close());  // not kept open as the main window is
  EXPECT_FALSE(t_->app.get_window(closed_label));
  EXPECT_TRUE(t_->app.get_window("main"));

  t_->app.core().exit(0);
  EXPECT_FALSE(kept->live.visible);
  EXPECT_TRUE(kept->released);
}

// Without a handler of its own a window opens nothing at all.
TEST(NewWindows, NeedTheWindowsHandler) {
  TestApp t = make_test_app();
  ASSERT_TRUE(webshell::WindowBuilder(t.app, "main", webshell::WebviewUrl::app("index.html")).build());
  EXPECT_FALSE(t.window("main").request_new_window("about:blank"));
  EXPECT_EQ(t.app.core().windows().size(), 1u);
}

}  // namespace
