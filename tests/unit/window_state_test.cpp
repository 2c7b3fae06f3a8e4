// The window-state file and the facility that restores and saves windows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "test_app.h"
#include "webshell/window_state.h"

namespace {

using webshell::WindowStateCache;
using webshell::WindowStateRecord;
namespace fs = std::filesystem;

const char* const ONE_RECORD =
    "{\n"
    "  \"main\": {\n"
    "    \"width\": 1360,\n"
    "    \"height\": 880,\n"
    "    \"x\": -5,\n"
    "    \"y\": 40,\n"
    "    \"prev_x\": 0,\n"
    "    \"prev_y\": 0,\n"
    "    \"maximized\": false,\n"
    "    \"visible\": true,\n"
    "    \"decorated\": true,\n"
    "    \"fullscreen\": false\n"
    "  }\n"
    "}";

// Writing shows the exact layout: an empty cache becomes "{}" with no whitespace, and one record
// becomes ONE_RECORD byte for byte. Adding a default-constructed "buddy" record and reading the
// result back must give an equal cache, so whatever defaults WindowStateRecord holds are readable
// again.
TEST(WindowStateFile, WrittenLayout) {
  EXPECT_EQ(webshell::write_window_states({}), "{}");
  // The braces give the fields in the same order as the keys of ONE_RECORD: width 1360, height
  // 880, x -5, y 40, prev_x 0, prev_y 0, maximized false, visible true, decorated true, fullscreen
  // false.
  WindowStateCache cache{{"main", {1360, 880, -5, 40, 0, 0, false, true, true, false}}};
  EXPECT_EQ(webshell::write_window_states(cache), ONE_RECORD);
  cache["buddy"] = {};
  std::string two = webshell::write_window_states(cache);
  // The writer adds no trailing newline, even with two records; the saved file is checked for the
  // same thing after an exit.
  EXPECT_FALSE(two.ends_with("\n"));
  EXPECT_EQ(webshell::read_window_states(two), cache);
}

// Each text is read on its own; a cache must come back exactly when the case is valid. Any case
// that yields "main" must decode to the same record, so the array form, surrounding whitespace and
// unknown keys all give identical values.
TEST(WindowStateFile, ReadingRules) {
  const WindowStateRecord expected{1360, 880, -5, 40, 0, 0, false, true, true, false};
  struct Case {
    std::string text;
    bool valid;
  };
  // The array form gives the ten values by position, in the same order as the object keys.
  const std::string good_array = R"({"main": [1360, 880, -5, 40, 0, 0, false, true, true, false]})";
  // The extra key "colour" is accepted and ignored; the record still equals the expected one.
  const std::string extra = R"({"main": {"width": 1360, "height": 880, "x": -5, "y": 40, "prev_x": 0, "prev_y": 0,
      "maximized": false, "visible": true, "decorated": true, "fullscreen": false, "colour": "blue"}})";
  // The rejected cases cover empty text, a top-level array or null, anything after the object
  // (even a second object), nine array values, a missing prev_y, a negative width, width
  // 4294967296 (2^32), x 2147483648 (2^31), a fractional width, a number where a boolean belongs
  // and a string where a number belongs.
  const Case cases[] = {
      {ONE_RECORD, true},
      {"  \n" + std::string(ONE_RECORD) + "\n\t ", true},
      {good_array, true},
      {extra, true},
      {"{}", true},
      {"", false},
      {"[]", false},
      {"null", false},
      {std::string(ONE_RECORD) + "x", false},
      {std::string(ONE_RECORD) + "{}", false},
      {R"({"main": [1360, 880, -5, 40, 0, 0, false, true, true]})", false},
      {R"({"main": {"width": 1360, "height": 880, "x": -5, "y": 40, "prev_x": 0,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", false},
      {R"({"main": {"width": -1, "height": 880, "x": -5, "y": 40, "prev_x": 0, "prev_y": 0,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", false},
      {R"({"main": {"width": 4294967296, "height": 880, "x": -5, "y": 40, "prev_x": 0, "prev_y": 0,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", false},
      {R"({"main": {"width": 1360, "height": 880, "x": 2147483648, "y": 40, "prev_x": 0, "prev_y": 0,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", false},
      {R"({"main": {"width": 1360.5, "height": 880, "x": -5, "y": 40, "prev_x": 0, "prev_y": 0,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", false},
      {R"({"main": {"width": 1360, "height": 880, "x": -5, "y": 40, "prev_x": 0, "prev_y": 0,
          "maximized": 0, "visible": true, "decorated": true, "fullscreen": false}})", false},
      {R"({"main": {"width": "1360", "height": 880, "x": -5, "y": 40, "prev_x": 0, "prev_y": 0,
          "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", false},
      // One bad record spoils the whole file.
      {R"({"main": [1360, 880, -5, 40, 0, 0, false, true, true, false], "buddy": 3})", false},
  };
  for (const auto& c : cases) {
    auto cache = webshell::read_window_states(c.text);
    EXPECT_EQ(cache.has_value(), c.valid) << c.text;
    // Guarded because rejected texts give no cache and "{}" gives one without "main".
    if (cache && cache->contains("main")) {
      EXPECT_EQ(cache->at("main"), expected) << c.text;
    }
  }
}

// The facility on the in-memory platform with a private roaming folder.
class WindowStateFacility : public ::testing::Test {
 protected:
  // Each test gets its own home folder, named from the process ID and the test name, and clears it
  // first so files left by a killed run cannot leak in. HOME and XDG_CONFIG_HOME point into it, so
  // the plugin's file lands under home_/config; both must be set before start() builds an app.
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("tavrin-window-state-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  }
  // Removes the folder with everything the plugin or the test wrote.
  void TearDown() override { fs::remove_all(home_); }

  // The path the plugin is expected to read and write: the config folder, then the application's
  // identifier folder, then the file name passed in the settings in start().
  fs::path file() const { return home_ / "config" / "com.tavrinai.desktop" / ".window-state.json"; }
  // The parent folders are created first because SetUp leaves the home folder empty; binary mode
  // keeps the text exactly as given.
  void write_file(const std::string& text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  // Returns the whole file as bytes; when the file cannot be opened nothing is copied and the
  // result is an empty string.
  std::string read_file() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Starts an app whose setup creates "main" (created visible unless hidden) and "buddy".
  tavrin::testing::TestApp start(bool hidden, std::function<void(webshell::testing::MemoryRecord&)> prepare = {}) {
    std::vector<std::unique_ptr<webshell::Plugin>> plugins;
    // All flags are on, the file name matches file(), and the list holds "buddy", which the tests
    // show is not restored and whose loaded record is saved back unchanged.
    auto plugin = std::make_unique<webshell::WindowStatePlugin>(
        webshell::WindowStateSettings{webshell::WindowStateFlags::ALL, ".window-state.json", {"buddy"}});
    // A raw pointer is kept because the app takes ownership; plugin_ is only usable while the app
    // returned by start is alive.
    plugin_ = plugin.get();
    plugins.push_back(std::move(plugin));
    // The created geometry, 1360 x 880 at (280, 100), is what the tests expect whenever no usable
    // record applies, and it reappears as the saved prev_x and prev_y.
    auto t = tavrin::testing::make_test_app(std::move(plugins), [hidden](webshell::App& app) -> webshell::Result<void> {
      auto main = webshell::WindowBuilder(app, "main", webshell::WebviewUrl::app("index.html"))
                      .inner_size(1360, 880)
                      .position(280, 100)
                      .visible(!hidden)
                      .build();
      if (!main) return std::unexpected(main.error());
      auto buddy = webshell::WindowBuilder(app, "buddy", webshell::WebviewUrl::app("index.html")).visible(true).build();
      if (!buddy) return std::unexpected(buddy.error());
      return {};
    });
    // prepare edits the in-memory platform record handed back with the app: its monitors, the
    // window frame, or calls made to fail.
    if (prepare) prepare(*t.record);
    EXPECT_TRUE(t.app.core().ready());
    return t;
  }

  // Recorded calls have the form "label:call"; this keeps one window's calls in order, strips the
  // prefix and drops its creation, so the lists compared in tests hold only what happened
  // afterwards. The ":" in the prefix stops "main" from matching longer labels.
  std::vector<std::string> calls_of(const tavrin::testing::TestApp& t, const std::string& label) {
    std::vector<std::string> out;
    for (auto& c : t.record->calls)
      if (c.starts_with(label + ":") && c != label + ":create") out.push_back(c.substr(label.size() + 1));
    return out;
  }

  fs::path home_;
  webshell::WindowStatePlugin* plugin_ = nullptr;
};

// Three inputs count as no usable record: no file, text that is not JSON, and a record with width
// and height 0. Each time the window is shown and focused although created hidden, and the cache
// takes the geometry the window was created with.
TEST_F(WindowStateFacility, NoUsableRecordShowsAndFocusesEvenWhenHidden) {
  for (const char* file : {"", "not json", R"({"main": [0, 0, 0, 0, 0, 0, false, true, true, false]})"}) {
    // An empty entry stands for no file at all; this holds only on the first pass, when SetUp has
    // just cleared the folder.
    if (*file) write_file(file);
    auto t = start(/*hidden=*/true);
    EXPECT_EQ(calls_of(t, "main"), (std::vector<std::string>{"show", "set_focus"})) << file;
    EXPECT_TRUE(t.window("main").live.visible);
    // The record holds what the window looked like.
    auto record = plugin_->cache().at("main");
    EXPECT_EQ(record.width, 1360u);
    EXPECT_EQ(record.x, 280);
  }
}

// A record with visible true applies decorations, position, size and fullscreen state in that
// order, then shows and focuses. With maximized false the position comes from x and y (50, 60),
// not from prev_x and prev_y, and no maximize call is made.
TEST_F(WindowStateFacility, RecordAppliedInOrder) {
  write_file(R"({"main": [1000, 700, 50, 60, 1, 2, false, true, true, false]})");
  auto t = start(true);
  EXPECT_EQ(calls_of(t, "main"), (std::vector<std::string>{"decorations", "set_position", "set_size",
                                                           "unfullscreen", "show", "set_focus"}));
  EXPECT_EQ(t.window("main").live.outer_position, (webshell::PhysicalPosition{50, 60}));
  EXPECT_EQ(t.window("main").live.inner_size, (webshell::PhysicalSize{1000, 700}));
  // The companion window is never restored.
  EXPECT_TRUE(calls_of(t, "buddy").empty());
}

// With visible false in the record the created visibility stands: a window created hidden stays
// hidden and one created visible stays visible.
TEST_F(WindowStateFacility, HiddenRecordKeepsTheCreatedVisibility) {
  write_file(R"({"main": [1000, 700, 50, 60, 1, 2, false, false, true, false]})");
  EXPECT_FALSE(start(true).window("main").live.visible);
  EXPECT_TRUE(start(false).window("main").live.visible);
}

// The saved rectangle is moved only if one of its corners lies on a monitor; the size is applied
// either way. A second 1280 x 1024 monitor sits at x 1920. At x -800 the right edge is -800 + 800
// = 0, a point on the first monitor; at -801 it is -1, off every monitor. At x 3200 = 1920 + 1280
// the upper-left corner is just past the second monitor.
TEST_F(WindowStateFacility, PositionOnlyWhenACornerIsOnAMonitor) {
  struct Case {
    const char* record;
    bool moved;
  };
  const Case cases[] = {
      {R"({"main": [800, 600, 5000, 5000, 0, 0, false, true, true, false]})", false},
      {R"({"main": [800, 600, -799, -599, 0, 0, false, true, true, false]})", true},   // lower-right corner on
      {R"({"main": [800, 600, -800, -600, 0, 0, false, true, true, false]})", true},   // one corner at (0, 0)
      {R"({"main": [800, 600, -801, -601, 0, 0, false, true, true, false]})", false},
      {R"({"main": [800, 600, 1919, 1079, 0, 0, false, true, true, false]})", true},   // upper-left corner on
      {R"({"main": [800, 600, 3200, 0, 0, 0, false, true, true, false]})", false},   // right of both
      {R"({"main": [800, 600, 2000, 100, 0, 0, false, true, true, false]})", true},    // on the second monitor
  };
  for (auto& c : cases) {
    write_file(c.record);
    auto t = start(false, [](webshell::testing::MemoryRecord& r) {
      // The fields are name, position, size, scale, work-area position and work-area size; this
      // monitor's work area is its whole area.
      r.monitors.push_back({"second", {1920, 0}, {1280, 1024}, 1.0, {1920, 0}, {1280, 1024}});
    });
    auto calls = calls_of(t, "main");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_position"), c.moved ? 1 : 0) << c.record;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_size"), 1) << c.record;
  }
}

// The saved size is cut to the work area of the monitor the window lands on, frame included;
// the position rule stays as it is.
TEST_F(WindowStateFacility, RestoredSizeFitsTheWorkAreaOfTheMonitorItLandsOn) {
  using webshell::Monitor;
  using webshell::PhysicalPosition;
  using webshell::PhysicalSize;
  // The primary monitor of 1920 x 1080 with a task bar of 40 at the bottom.
  const Monitor primary{"primary", {0, 0}, {1920, 1080}, 1.0, {0, 0}, {1920, 1040}};
  // Both the large and the small monitor sit at x 1920, so a saved position there lands on
  // whichever one is plugged in; each work area is 40 shorter than the monitor.
  const Monitor large{"large", {1920, 0}, {2560, 1440}, 1.0, {1920, 0}, {2560, 1400}};
  const Monitor small{"small", {1920, 0}, {1280, 1024}, 1.0, {1920, 0}, {1280, 984}};
  struct Case {
    const char* what;
    const char* record;
    std::vector<Monitor> monitors;
    PhysicalSize frame;
    PhysicalSize size;
    PhysicalPosition position;
  };
  // Worked sizes: 30000 x 30000 on the primary is cut to its work area 1920 x 1040, and with a 16
  // x 39 frame to 1904 x 1001. 2400 x 1300 on the small monitor becomes 1280 x 984. With its
  // monitor unplugged the window stays at (280, 100) and fits the primary. When maximised, prev_x
  // and prev_y (2000, 90) choose the small monitor.
  const Case cases[] = {
      {"larger than any screen", "[30000, 30000, 0, 0, 0, 0, false, true, true, false]", {primary}, {},
       {1920, 1040}, {0, 0}},
      {"with a frame", "[30000, 30000, 0, 0, 0, 0, false, true, true, false]", {primary}, {16, 39},
       {1904, 1001}, {0, 0}},
      {"too wide only", "[2400, 700, 10, 20, 0, 0, false, true, true, false]", {primary}, {16, 39},
       {1904, 700}, {10, 20}},
      {"fits", "[1000, 700, 50, 60, 0, 0, false, true, true, false]", {primary}, {16, 39}, {1000, 700}, {50, 60}},
      {"on the larger monitor it was saved on", "[2400, 1300, 2000, 50, 0, 0, false, true, true, false]",
       {primary, large}, {}, {2400, 1300}, {2000, 50}},
      {"on a smaller monitor in its place", "[2400, 1300, 2000, 50, 0, 0, false, true, true, false]",
       {primary, small}, {}, {1280, 984}, {2000, 50}},
      {"its monitor unplugged: where it was created", "[2400, 1300, 2000, 50, 0, 0, false, true, true, false]",
       {primary}, {}, {1920, 1040}, {280, 100}},
      {"maximised: its normal place counts", "[30000, 30000, -8, -8, 2000, 90, true, true, true, false]",
       {primary, small}, {}, {1280, 984}, {2000, 90}},
  };
  for (const auto& c : cases) {
    // Each case gives only the record, so it is wrapped under "main" here.
    write_file(std::string(R"({"main": )") + c.record + "}");
    auto t = start(false, [&](webshell::testing::MemoryRecord& r) {
      r.monitors = c.monitors;
      r.monitor = primary;
      // The frame is the gap between outer and inner size; it is taken off the work area before
      // the inner size is cut, which is how 1920 becomes 1904.
      r.frame = c.frame;
    });
    const auto& live = t.window("main").live;
    EXPECT_EQ(std::pair(live.inner_size.width, live.inner_size.height), std::pair(c.size.width, c.size.height))
        << c.what;
    EXPECT_EQ(std::pair(live.outer_position.x, live.outer_position.y), std::pair(c.position.x, c.position.y))
        << c.what;
  }
}

// For a maximised record the window is placed at prev_x and prev_y (120, 90), not at x and y (-8,
// -8), and then maximised.
TEST_F(WindowStateFacility, MaximisedRecordUsesThePreviousPosition) {
  write_file(R"({"main": [1000, 700, -8, -8, 120, 90, true, true, true, false]})");
  auto t = start(false);
  EXPECT_EQ(t.window("main").live.outer_position, (webshell::PhysicalPosition{120, 90}));
  EXPECT_TRUE(t.window("main").live.maximized);
}

// Once set_position fails, nothing after it runs: no size, fullscreen state, show or focus.
TEST_F(WindowStateFacility, FailingStepEndsTheRestore) {
  write_file(R"({"main": [1000, 700, 50, 60, 1, 2, false, true, true, false]})");
  // Failures are keyed by the same "label:call" text the record logs.
  auto t = start(false, [](webshell::testing::MemoryRecord& r) { r.failing["main:set_position"] = "no"; });
  EXPECT_EQ(calls_of(t, "main"), (std::vector<std::string>{"decorations", "set_position"}));
}

// On exit main's live state is written: size 1200 x 800 and position 300, 200, while prev_x and
// prev_y keep the created 280, 100, and visible is false because the window was hidden. The
// records for "buddy" and "old" are copied from the loaded file unchanged.
TEST_F(WindowStateFacility, ExitSavesTheLiveStateAndKeepsForeignRecords) {
  write_file(R"({"buddy": [1, 2, 3, 4, 5, 6, true, false, false, true], "old": [9, 9, 9, 9, 9, 9, false, true, true, false]})");
  auto t = start(false);
  auto& main = t.window("main");
  // The user moves and resizes, then closes to the tray and quits.
  main.live.outer_position = {300, 200};
  { webshell::WindowEvent e(webshell::WindowEventKind::Moved); main.core.emit(e); }
  main.live.inner_size = {1200, 800};
  { webshell::WindowEvent e(webshell::WindowEventKind::Resized); main.core.emit(e); }
  main.live.visible = false;
  // The exit is requested from inside the run loop, so the save goes through the normal exit path
  // before run() returns and the file is read.
  t.backend->schedule([&] { t.app.request_exit(0); });
  t.app.run();

  auto saved = webshell::read_window_states(read_file());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at("main"), (WindowStateRecord{1200, 800, 300, 200, 280, 100, false, false, true, false}));
  EXPECT_EQ(saved->at("buddy"), (WindowStateRecord{1, 2, 3, 4, 5, 6, true, false, false, true}));
  EXPECT_EQ(saved->at("old"), (WindowStateRecord{9, 9, 9, 9, 9, 9, false, true, true, false}));
  EXPECT_FALSE(read_file().ends_with("\n"));
}

// A maximised window saves its last normal size (1360), the position maximising gave it (-8) and
// its normal place as prev_x (280). A minimised window at (-32000, -32000) saves x 280 and visible
// true.
TEST_F(WindowStateFacility, MinimisedOrMaximisedWindowsKeepTheirNormalGeometry) {
  auto t = start(false);
  auto& main = t.window("main");
  main.live.maximized = true;
  main.live.outer_position = {-8, -8};
  { webshell::WindowEvent e(webshell::WindowEventKind::Moved); main.core.emit(e); }
  main.live.inner_size = {1920, 1050};
  { webshell::WindowEvent e(webshell::WindowEventKind::Resized); main.core.emit(e); }
  t.backend->schedule([&] { t.app.request_exit(0); });
  t.app.run();
  auto record = webshell::read_window_states(read_file())->at("main");
  EXPECT_TRUE(record.maximized);
  EXPECT_EQ(record.width, 1360u);  // the last normal size
  EXPECT_EQ(record.x, -8);        // where maximising moved it
  EXPECT_EQ(record.prev_x, 280);  // its normal place

  // Removed so the second app starts with no record and the saved result comes only from the
  // minimised window.
  fs::remove(file());
  auto m = start(false);
  m.window("main").live.minimized = true;
  m.window("main").live.outer_position = {-32000, -32000};
  m.backend->schedule([&] { m.app.request_exit(0); });
  m.app.run();
  record = webshell::read_window_states(read_file())->at("main");
  EXPECT_EQ(record.x, 280);
  EXPECT_TRUE(record.visible);
}

// Someone plants a link where a save might write its temporary file: the save writes under a
// name of its own, never through the link, and leaves the link as it found it.
TEST_F(WindowStateFacility, ALinkAtTheTemporaryNameIsNotFollowed) {
  // A link at the file name plus ".tmp" points at a file outside the folder. After the save the
  // target still holds its text, the link still points at it, "main" is saved, and the folder
  // holds exactly two entries, the file and the link, so the save's own temporary file is gone.
  write_file("{}");
  const fs::path victim = home_ / "victim";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, file().string() + ".tmp");
  auto t = start(false);
  t.backend->schedule([&] { t.app.request_exit(0); });
  t.app.run();
  std::ifstream in(victim);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "precious");
  EXPECT_TRUE(webshell::read_window_states(read_file())->contains("main"));
  EXPECT_EQ(fs::read_symlink(file().string() + ".tmp"), victim);
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator{}), 2);
}

// Saves that were killed left their temporary files; the next start clears those of this
// file that are old, and leaves a fresh one, which a live writer may still be writing.
TEST_F(WindowStateFacility, LoadingRemovesTheTemporariesOfKilledSaves) {
  // Temporaries are named after the file with ".tmp-" and 16 hex digits. Those 400 days and 11
  // minutes old go; those 1 minute and 0 seconds old stay, as does an hour-old temporary of
  // another file name.
  write_file(R"({"main": [1000, 700, 50, 60, 1, 2, false, true, true, false]})");
  const fs::path folder = file().parent_path();
  const auto now = fs::file_time_type::clock::now();
  const struct {
    std::string name;
    std::chrono::seconds age;
    bool stays;
  } files[] = {
      {".window-state.json.tmp-0123456789abcdef", std::chrono::hours(24 * 400), false},
      {".window-state.json.tmp-fedcba9876543210", std::chrono::minutes(11), false},
      {".window-state.json.tmp-00112233445566ff", std::chrono::minutes(1), true},
      {".window-state.json.tmp-0000000000000000", std::chrono::seconds(0), true},
      {"other.json.tmp-0123456789abcdef", std::chrono::hours(1), true},
  };
  for (const auto& f : files) {
    std::ofstream(folder / f.name) << "half a fi";
    // The modification times are set back by each entry's age from one common now.
    fs::last_write_time(folder / f.name, now - f.age);
  }
  auto t = start(false);
  for (const auto& f : files) EXPECT_EQ(fs::exists(folder / f.name), f.stays) << f.name;
  // The file itself was read as before.
  EXPECT_EQ(plugin_->cache().at("main").x, 50);
}

// A plain file where the config folder belongs makes creating the folder fail; the app still exits
// with 0 and no state file is written.
TEST_F(WindowStateFacility, UnwritableFolderLeavesNoFile) {
  fs::create_directories(home_);
  std::ofstream(home_ / "config") << "a file where the folder should be";
  auto t = start(false);
  t.backend->schedule([&] { t.app.request_exit(0); });
  EXPECT_EQ(t.app.run(), 0);
  EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
