/*
 * Tests the client's start-up: how scan_hidden spots the hidden-start flag, the facility order
 * that register_facilities sets, and whole runs of run_client on the in-memory backend. In each
 * run a callback given to schedule plays the user's actions through the backend's record and ends
 * by choosing quit from the menu. Afterwards the test reads the saved window-state file and the
 * calls kept in the record. The StartupRun fixture points HOME and the XDG folders into a
 * temporary tree named per process and per test, so runs touch neither the user's files nor each
 * other.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/startup.h"
#include "test_app.h"
#include "webshell/window_state.h"

namespace {

// Matching is exact and case-sensitive, with no trimming and no "=value" form, and any position
// counts, the first included.
TEST(ScanHidden, OnlyTheExactArgumentCounts) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  };
  const Case cases[] = {
      {{"tavrin"}, false},
      {{"tavrin", "--hidden"}, true},
      {{"--hidden"}, true},  // the program path is compared like any argument
      {{"tavrin", "x", "--hidden", "y"}, true},
      {{"tavrin", "--hidden", "--hidden"}, true},
      {{"tavrin", "--HIDDEN"}, false},
      {{"tavrin", "--Hidden"}, false},
      {{"tavrin", "--hidden=1"}, false},
      {{"tavrin", "--hidden "}, false},
      {{"tavrin", " --hidden"}, false},
      {{"tavrin", "-hidden"}, false},
      {{"tavrin", "hidden"}, false},
      {{"tavrin", ""}, false},
      {{"tavrin", "--hidden\xff"}, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(tavrin::scan_hidden(c.args), c.hidden) << joined;
  }
}

}  // namespace

// The real start-up on the in-memory platform, in private per-user folders.
namespace {

namespace fs = std::filesystem;

class StartupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep concurrent processes and different tests apart, and remove_all
    // clears whatever an earlier crashed run left.
    home_ = fs::temp_directory_path() / ("tavrin-startup-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_ / "runtime");
    // Replaced with owner-only access before it is exported as XDG_RUNTIME_DIR, whatever the umask
    // allowed.
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home_ / "etc-xdg").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(home_); }
  fs::path home_;
};

TEST_F(StartupRun, FacilitiesInTheirOrder) {
  webshell::Builder builder;
  tavrin::register_facilities(builder);
  auto app = builder.build(tavrin::testing::test_context(), std::make_unique<webshell::testing::MemoryBackend>());
  ASSERT_TRUE(app) << app.error().message;
  std::vector<std::string> names;
  for (auto& plugin : app->core().plugins()) names.emplace_back(plugin->name());
  // Exact order, not just membership: single-instance comes first and autostart last.
  EXPECT_EQ(names, (std::vector<std::string>{"single-instance", "window-state", "opener", "autostart"}));
}

TEST_F(StartupRun, QuitFromTheTraySavesTheMainWindowAndEndsWithZero) {
  auto backend = std::make_unique<webshell::testing::MemoryBackend>();
  auto* memory = backend.get();
  // record is a shared pointer copied into the callback, so it stays usable after backend is moved
  // into run_client and after the run returns.
  auto record = memory->record();
  memory->schedule([record] {
    // The user closes the main window to the tray, then quits from the menu.
    record->windows.at("main")->request_close();
    record->choose_menu_item("tavrin", "quit");
  });
  // Even with --hidden the client ends with exit code zero, and the close is saved as the main
  // window not being visible.
  EXPECT_EQ(tavrin::run_client({"tavrin", "--hidden"}, std::move(backend)), 0);

  std::ifstream in(home_ / "config" / "com.tavrinai.desktop" / ".window-state.json");
  std::stringstream text;
  text << in.rdbuf();
  auto saved = webshell::read_window_states(text.str());
  ASSERT_TRUE(saved) << text.str();
  EXPECT_FALSE(saved->at("main").visible);
  EXPECT_FALSE(saved->contains("buddy"));
  // The first run switched autostart on once and left its marker.
  EXPECT_TRUE(fs::exists(home_ / "config" / "com.tavrinai.desktop" / "autostart-init"));
  // Quitting took down every tray icon the run created.
  EXPECT_TRUE(record->trays.empty());
}

// Windows that pages open are the session's only: not saved, and put away by the exit.
TEST_F(StartupRun, WindowsThatPagesOpenAreNotSavedAndTheExitPutsThemAway) {
  auto backend = std::make_unique<webshell::testing::MemoryBackend>();
  auto* memory = backend.get();
  auto record = memory->record();
  std::string opened;
  memory->schedule([record, &opened] {
    // A page asks for a new window on a blob address; its label is kept so the hide call can be
    // found after the run.
    auto* window = record->windows.at("main")->request_new_window("blob:https://tavrinai.com/1");
    ASSERT_TRUE(window);
    opened = window->attrs.label;
    // The user moves and resizes it, and goes on.
    window->live.outer_position = {300, 200};
    window->live.inner_size = {640, 480};
    // The move and resize events are emitted as a real window would, so that any tracking of this
    // window would reach the saved file, which must still hold only main.
    for (auto kind : {webshell::WindowEventKind::Moved, webshell::WindowEventKind::Resized}) {
      webshell::WindowEvent event(kind);
      window->core.emit(event);
    }
    record->choose_menu_item("tavrin", "quit");
  });
  EXPECT_EQ(tavrin::run_client({"tavrin"}, std::move(backend)), 0);
  ASSERT_FALSE(opened.empty());

  std::ifstream in(home_ / "config" / "com.tavrinai.desktop" / ".window-state.json");
  std::stringstream text;
  text << in.rdbuf();
  auto saved = webshell::read_window_states(text.str());
  ASSERT_TRUE(saved) << text.str();
  EXPECT_EQ(saved->size(), 1u) << text.str();
  EXPECT_TRUE(saved->contains("main"));
  // Hidden and let go by the exit clean-up, like the client's own windows.
  auto& calls = record->calls;
  // Calls are recorded as "label:action" strings, so the popup's hide shows up as its label plus
  // ":hide".
  EXPECT_NE(std::find(calls.begin(), calls.end(), opened + ":hide"), calls.end());
}

}  // namespace
