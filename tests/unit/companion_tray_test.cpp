// The companion window and the tray: where the window goes, what it shows, and what the
// tray's clicks and menu items do.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "shell/autostart.h"
#include "shell/companion_window.h"
#include "shell/main_window.h"
#include "shell/markers.h"
#include "shell/tray_menu.h"
#include "test_app.h"

namespace {

namespace fs = std::filesystem;
using tavrin::testing::make_test_app;
using tavrin::testing::TestApp;
using webshell::MouseButton;
using webshell::MouseButtonState;
using webshell::TrayIconEvent;
using webshell::TrayIconEventKind;

// Each expected corner works out to the monitor's size divided by its scale, minus 304 across and
// 524 down. For example, 2560 by 1440 at 1.5 gives 1706.67 − 304 by 960 − 524 = 436. The monitor's
// 500,500 origin never appears in the results.
TEST(CompanionPosition, BottomRightOfThePrimaryMonitor) {
  struct Case {
    std::uint32_t width, height;
    double scale;
    double x, y;
  };
  // A zero or NaN scale gives the same corner as a scale of 1. A 200 by 300 screen gives −104,
  // −224, with no clamping to zero.
  const Case cases[] = {
      {1920, 1080, 1.0, 1616, 556},
      {2560, 1440, 1.5, 2560 / 1.5 - 304, 436},
      {200, 300, 1.0, -104, -224},        // smaller than the window: used as it is
      {3840, 2160, 2.0, 1616, 556},
      {1920, 1080, 0.0, 1616, 556},       // an unusable factor counts as no scaling
      {1920, 1080, NAN, 1616, 556},
  };
  // A fresh app per case keeps one case's monitor record from reaching the next.
  for (auto& c : cases) {
    auto t = make_test_app();
    t.record->monitor = webshell::Monitor{"m", {500, 500}, {c.width, c.height}, c.scale, {500, 500}, {c.width, c.height}};
    auto p = tavrin::companion_position(t.app);
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.width << "x" << c.height << "@" << c.scale;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.width << "x" << c.height << "@" << c.scale;
  }
  auto t = make_test_app();
  // With no primary monitor at all, the position falls back to the fixed 40,40.
  t.record->monitor.reset();
  EXPECT_EQ(tavrin::companion_position(t.app), (webshell::LogicalPosition{40, 40}));
}

// The companion's address gains the off=1 query only when the assistant is switched off.
TEST(BuddyUrl, OffAddsTheQuery) {
  EXPECT_EQ(tavrin::buddy_url(false).href(), "https://tavrinai.com/buddy-float");
  EXPECT_EQ(tavrin::buddy_url(true).href(), "https://tavrinai.com/buddy-float?off=1");
}

// The space makes the host unparsable, so the process dies. The anchored pattern requires that
// line to be the whole of stderr.
TEST(BuddyUrl, AnAddressThatDoesNotParseStopsWithTheParsersError) {
  EXPECT_DEATH(tavrin::companion_page_url("https://tavrin ai.com", false), "^buddy url: invalid domain name\n$");
}

// The whole setup step on the in-memory platform, with private per-user folders.
class SetupTest : public ::testing::Test {
 protected:
  // The folder name holds the process id and the test name, so parallel runs and tests don't share
  // folders. Removing it first clears what an aborted earlier run left behind.
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("tavrin-setup-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    // Nothing here may touch the machine's real autostart folders.
    ::setenv("XDG_CONFIG_DIRS", (home_ / "etc-xdg").c_str(), 1);
  }
  // Every marker and autostart file a test wrote goes with the folder.
  void TearDown() override { fs::remove_all(home_); }

  // Markers live in the app's folder under the redirected XDG config home, so they never touch the
  // real one.
  fs::path marker(const char* name) const { return home_ / "config" / "com.tavrinai.desktop" / name; }

  // The full setup step runs as the app's setup hook. A failed start is reported with its message,
  // but the app is still returned for the test to inspect.
  TestApp start(bool hidden = false) {
    auto t = make_test_app({}, [hidden](webshell::App& app) { return tavrin::setup_app(app, hidden); });
    auto ready = t.app.core().ready();
    EXPECT_TRUE(ready) << (ready ? "" : ready.error().message);
    return t;
  }

  // The event is fed straight to the tray named tavrin. at() throws if setup made no such tray.
  static void click(TestApp& t, TrayIconEventKind kind, MouseButton button, MouseButtonState state) {
    TrayIconEvent e;
    e.kind = kind;
    e.button = button;
    e.button_state = state;
    t.record->trays.at("tavrin")->icon_event(e);
  }

  // is_checked().value() throws on an item that has no check state. An id absent from the menu
  // fails the test and reads as unchecked.
  static bool checked(TestApp& t, const std::string& id) {
    for (auto& item : t.record->trays.at("tavrin")->attributes().menu->items)
      if (item.id() == id) return item.is_checked().value();
    ADD_FAILURE() << "no item " << id;
    return false;
  }

  fs::path home_;
};

// Started hidden, so the checks below show that the companion's attributes don't depend on that
// flag.
TEST_F(SetupTest, CompanionWindowAttributes) {
  auto t = start(/*hidden=*/true);
  auto& buddy = t.window("buddy");
  const auto& a = buddy.attrs;
  EXPECT_EQ(a.url.kind, webshell::WebviewUrl::Kind::External);
  EXPECT_EQ(a.url.value, "https://tavrinai.com/buddy-float");
  EXPECT_EQ(a.title, "Pemo");
  EXPECT_EQ(*a.inner_size, (webshell::LogicalSize{280, 460}));
  EXPECT_EQ(*a.position, (webshell::LogicalPosition{1616, 556}));
  EXPECT_FALSE(a.resizable);
  EXPECT_TRUE(a.transparent);
  EXPECT_FALSE(a.decorations);
  EXPECT_FALSE(a.shadow);
  EXPECT_TRUE(a.always_on_top);
  EXPECT_FALSE(a.focused);
  EXPECT_TRUE(a.skip_taskbar);
  EXPECT_TRUE(a.visible_on_all_workspaces);
  EXPECT_TRUE(a.visible);  // also when started hidden
  EXPECT_FALSE(a.center);
  EXPECT_TRUE(a.navigation_handler);
  EXPECT_TRUE(buddy.ignore_cursor_events);
  // No page script of the main window here; only what the facilities add to every page.
  for (auto& script : a.init_scripts) EXPECT_FALSE(script.main_frame_only);
  // The order of the setup step: main window, companion, tray.
  std::vector<std::string> creates;
  // Only create calls are kept, so the order of the three creations can be compared alone.
  for (auto& c : t.record->calls)
    if (c.ends_with(":create") || c.starts_with("tray:create")) creates.push_back(c);
  EXPECT_EQ(creates, (std::vector<std::string>{"main:create", "buddy:create", "tray:create:tavrin"}));
}

// A drop on the companion is handed to the window-event listener and not to its page; a drop on
// the main window goes to the page and not to the listener.
TEST_F(SetupTest, DropsOnTheCompanionAreTheShellsAndOnTheMainWindowThePages) {
  auto t = start();
  std::vector<std::pair<std::string, std::vector<fs::path>>> taken;
  for (const char* label : {"main", "buddy"})
    ASSERT_TRUE(t.app.get_window(label)->on_window_event([&, label](webshell::WindowEvent& event) {
      if (event.kind() == webshell::WindowEventKind::DragDrop) taken.emplace_back(label, event.dropped_paths());
    }));
  const std::vector<fs::path> files{"/home/user/cv.pdf", "/home/user/صورة.png"};
  // This snapshot lets the last checks prove that neither drop caused any further platform call.
  const auto calls = t.record->calls;

  EXPECT_FALSE(t.window("buddy").drop_files(files));
  EXPECT_TRUE(t.window("buddy").page_drops.empty());
  EXPECT_EQ(taken, (std::vector<std::pair<std::string, std::vector<fs::path>>>{{"buddy", files}}));

  EXPECT_TRUE(t.window("main").drop_files(files));
  EXPECT_EQ(t.window("main").page_drops, std::vector<std::vector<fs::path>>{files});
  EXPECT_EQ(taken.size(), 1u);
  // The client ignores the shell's drops: nothing else happens.
  EXPECT_EQ(t.record->calls, calls);
  EXPECT_TRUE(t.record->opened_urls.empty());
}

// Writing the off marker before start makes the companion load its off address and leaves the pemo
// item unchecked.
TEST_F(SetupTest, AssistantOffAtStart) {
  fs::create_directories(marker("pemo-off").parent_path());
  std::ofstream(marker("pemo-off")) << "1";
  auto t = start();
  EXPECT_EQ(t.window("buddy").attrs.url.value, "https://tavrinai.com/buddy-float?off=1");
  EXPECT_FALSE(checked(t, "pemo"));
}

// Failing to create the companion fails the whole setup. Failing to make it ignore the cursor does
// not, and the tray is still created afterwards.
TEST_F(SetupTest, CompanionFailuresFailOrAreIgnored) {
  {
    auto t = make_test_app({}, [](webshell::App& app) { return tavrin::setup_app(app, false); });
    t.record->fail_create = "buddy";
    EXPECT_FALSE(t.app.core().ready());
  }
  auto t = make_test_app({}, [](webshell::App& app) { return tavrin::setup_app(app, false); });
  t.record->failing["buddy:ignore_cursor_events"] = "no";
  EXPECT_TRUE(t.app.core().ready());
  EXPECT_FALSE(t.window("buddy").ignore_cursor_events);
  EXPECT_TRUE(t.record->trays.contains("tavrin"));
}

// Left clicks are kept for showing the window, so the menu opens on right click only.
TEST_F(SetupTest, TrayIconAndMenu) {
  auto t = start();
  const auto& a = t.record->trays.at("tavrin")->attributes();
  EXPECT_EQ(a.tooltip, "تافرين");
  EXPECT_FALSE(a.menu_on_left_click);
  EXPECT_TRUE(a.menu_on_right_click);
  struct Row {
    webshell::MenuItem::Kind kind;
    const char* id;
    const char* text;
  };
  const Row rows[] = {
      {webshell::MenuItem::Kind::Item, "open", "افتح تافرين"},
      {webshell::MenuItem::Kind::Check, "pemo", "بيمو يطلعلي وقت التذكير"},
      {webshell::MenuItem::Kind::Check, "auto", "يشتغل مع تشغيل الجهاز"},
      {webshell::MenuItem::Kind::Separator, "", ""},
      {webshell::MenuItem::Kind::Item, "quit", "خروج من تافرين"},
  };
  // ASSERT first, so the indexing below stays within the menu.
  ASSERT_EQ(a.menu->items.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(a.menu->items[i].kind(), rows[i].kind) << i;
    EXPECT_EQ(a.menu->items[i].id(), rows[i].id) << i;
    EXPECT_EQ(a.menu->items[i].text(), rows[i].text) << i;
    EXPECT_TRUE(a.menu->items[i].enabled()) << i;
  }
  EXPECT_TRUE(checked(t, "pemo"));
}

// An RGBA icon of 4 by 4 pixels needs 4·4·4 = 64 bytes. The second app has no default window icon,
// so its tray has none either.
TEST_F(SetupTest, TrayIconTakesTheDefaultWindowIcon) {
  auto context = tavrin::testing::test_context();
  context.default_window_icon = webshell::RgbaIcon{std::vector<std::uint8_t>(4 * 4 * 4, 0x7F), 4, 4};
  auto t = make_test_app({}, [](webshell::App& app) { return tavrin::setup_app(app, false); }, std::move(context));
  ASSERT_TRUE(t.app.core().ready());
  const auto& icon = t.record->trays.at("tavrin")->attributes().icon;
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 4u);
  EXPECT_EQ(start().record->trays.at("tavrin")->attributes().icon.has_value(), false);
}

// The tray's failure message passes through to the readiness error unchanged.
TEST_F(SetupTest, TrayFailureFailsTheSetup) {
  auto t = make_test_app({}, [](webshell::App& app) { return tavrin::setup_app(app, false); });
  t.record->failing["tray"] = "no notification area";
  auto ready = t.app.core().ready();
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().message, "no notification area");
}

// Each case starts a fresh app with the main window hidden and minimized. A show must therefore
// both make it visible and restore it, and any other event must leave both as they were.
TEST_F(SetupTest, OnlyTheReleaseOfALeftClickShowsTheMainWindow) {
  struct Case {
    TrayIconEventKind kind;
    MouseButton button;
    MouseButtonState state;
    bool shows;
    bool menu;
  };
  const Case cases[] = {
      {TrayIconEventKind::Click, MouseButton::Left, MouseButtonState::Up, true, false},
      {TrayIconEventKind::Click, MouseButton::Left, MouseButtonState::Down, false, false},
      {TrayIconEventKind::Click, MouseButton::Right, MouseButtonState::Up, false, true},
      {TrayIconEventKind::Click, MouseButton::Right, MouseButtonState::Down, false, false},
      {TrayIconEventKind::Click, MouseButton::Middle, MouseButtonState::Up, false, false},
      {TrayIconEventKind::DoubleClick, MouseButton::Left, MouseButtonState::Up, false, false},
      {TrayIconEventKind::Enter, MouseButton::Left, MouseButtonState::Up, false, false},
      {TrayIconEventKind::Move, MouseButton::Left, MouseButtonState::Up, false, false},
      {TrayIconEventKind::Leave, MouseButton::Left, MouseButtonState::Up, false, false},
  };
  // Only a right button's release opens the menu; its press, and every other event, shows nothing.
  for (auto& c : cases) {
    auto t = start();
    t.window("main").live.visible = false;
    t.window("main").live.minimized = true;
    click(t, c.kind, c.button, c.state);
    EXPECT_EQ(t.window("main").live.visible, c.shows) << int(c.kind) << int(c.button) << int(c.state);
    EXPECT_EQ(t.window("main").live.minimized, !c.shows);
    EXPECT_EQ(!t.record->shown_menus.empty(), c.menu) << int(c.kind) << int(c.button) << int(c.state);
  }
}

// Each choice flips the check mark, creates or removes the marker file, and points the companion
// at the matching address. Two choices return everything to the start.
TEST_F(SetupTest, AssistantItemTurnsTheMarkerAndThePageOverAndBack) {
  auto t = start();
  t.record->choose_menu_item("tavrin", "pemo");
  EXPECT_FALSE(checked(t, "pemo"));
  EXPECT_TRUE(fs::exists(marker("pemo-off")));
  EXPECT_EQ(t.window("buddy").current_url, "https://tavrinai.com/buddy-float?off=1");

  t.record->choose_menu_item("tavrin", "pemo");
  EXPECT_TRUE(checked(t, "pemo"));
  EXPECT_FALSE(fs::exists(marker("pemo-off")));
  EXPECT_EQ(t.window("buddy").current_url, "https://tavrinai.com/buddy-float");
}

// A tray made without the companion still writes the marker, with no window to reload.
TEST_F(SetupTest, AssistantItemWithoutACompanionOnlyChangesTheMarker) {
  auto t = make_test_app({}, [](webshell::App& app) -> webshell::Result<void> {
    return tavrin::create_tray(app, false, false);
  });
  ASSERT_TRUE(t.app.core().ready());
  t.record->choose_menu_item("tavrin", "pemo");
  EXPECT_TRUE(fs::exists(marker("pemo-off")));
}

// A closed companion must not be reached by the pemo item or by the quit path. Only the main
// window is released at exit.
TEST_F(SetupTest, ClosedCompanionIsNoLongerReachedByTheMenuOrTheExit) {
  auto t = start();
  // The companion has no close listener: a close from the window manager goes through.
  EXPECT_TRUE(t.window("buddy").request_close());
  EXPECT_FALSE(t.app.get_window("buddy"));

  t.record->calls.clear();
  t.record->choose_menu_item("tavrin", "pemo");
  EXPECT_TRUE(fs::exists(marker("pemo-off")));
  // The quit is scheduled, so it is chosen from inside the running loop that run() must leave with
  // 0.
  t.backend->schedule([&] { t.record->choose_menu_item("tavrin", "quit"); });
  EXPECT_EQ(t.app.run(), 0);
  for (auto& call : t.record->calls) EXPECT_FALSE(call.starts_with("buddy:")) << call;
  EXPECT_FALSE(t.window("buddy").released);
  EXPECT_TRUE(t.window("main").released);
}

// An autostart store that answers as the test says and counts the changes.
struct FakeStore final : tavrin::AutostartStore {
  explicit FakeStore(std::vector<std::string>& log) : log(log) {}
  webshell::Result<void> enable() override {
    log.push_back("enable");
    if (fail_changes) return webshell::fail("denied");
    on = true;
    return {};
  }
  webshell::Result<void> disable() override {
    log.push_back("disable");
    if (fail_changes) return webshell::fail("denied");
    on = false;
    return {};
  }
  webshell::Result<bool> is_enabled() override { return on; }
  std::vector<std::string>& log;
  bool on = false;
  bool fail_changes = false;
};

// Both passes start as a first run, in which autostart is switched on once. When changes fail, the
// store stays off, so the mark starts unchecked and the two toggles ask for enable then disable.
TEST_F(SetupTest, AutostartItemFollowsItsCheckMark) {
  for (bool fail_changes : {false, true}) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<webshell::Plugin>> plugins;
    plugins.push_back(std::make_unique<tavrin::AutostartPlugin>(
        std::vector<std::string>{"--hidden"}, [] { return webshell::Result<std::string>("/opt/tavrin/tavrin"); },
        [&log, fail_changes](const tavrin::AutostartEntry&) {
          auto store = std::make_unique<FakeStore>(log);
          store->fail_changes = fail_changes;
          return store;
        }));
    auto t = make_test_app(std::move(plugins), [](webshell::App& app) { return tavrin::setup_app(app, false); });
    ASSERT_TRUE(t.app.core().ready());
    // The first run switched autostart on once.
    EXPECT_EQ(log, (std::vector<std::string>{"enable"}));
    // The initial mark reflects the store's answer after the first-run enable: on only when that
    // change succeeded.
    EXPECT_EQ(checked(t, "auto"), !fail_changes);

    t.record->choose_menu_item("tavrin", "auto");
    t.record->choose_menu_item("tavrin", "auto");
    const std::vector<std::string> expected = fail_changes ? std::vector<std::string>{"enable", "enable", "disable"}
                                                           : std::vector<std::string>{"enable", "disable", "enable"};
    EXPECT_EQ(log, expected);
    // The mark shows the user's choice even when the change failed.
    EXPECT_EQ(checked(t, "auto"), !fail_changes);
    // Removing the config folder makes the next pass a first run again.
    fs::remove_all(home_ / "config");
  }
}

// Open must both show and focus the hidden main window.
TEST_F(SetupTest, OpenAndQuit) {
  auto t = start();
  t.window("main").live.visible = false;
  t.record->choose_menu_item("tavrin", "open");
  EXPECT_TRUE(t.window("main").live.visible);
  EXPECT_TRUE(t.window("main").live.focused);

  t.record->choose_menu_item("tavrin", "nothing");  // unknown ids do nothing
  t.backend->schedule([&] { t.record->choose_menu_item("tavrin", "quit"); });
  EXPECT_EQ(t.app.run(), 0);
  // Quitting removes the tray, and the companion's hide is the last platform call made.
  EXPECT_TRUE(t.record->trays.empty());  // the exit removed the icon
  EXPECT_EQ(t.record->calls.back(), "buddy:hide");
}

}  // namespace
