// The setup step's first-run autostart: enabled once, the marker written whatever enabling
// did, and never touched again while the marker is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_roaming.h"
#include "shell/autostart.h"
#include "shell/autostart_first_run.h"
#include "shell/main_window.h"
#include "shell/markers.h"
#include "test_app.h"

namespace {

namespace fs = std::filesystem;

// One script is shared by every ScriptedStore the plugin builds, so calls add up across repeated
// setups within a test and answers can be changed between runs.
struct StoreScript {
  bool enable_fails = false;
  webshell::Result<bool> is_enabled = true;
  std::vector<std::string> calls;
};

class ScriptedStore final : public tavrin::AutostartStore {
 public:
  explicit ScriptedStore(StoreScript& script) : script_(script) {}
  webshell::Result<void> enable() override {
    script_.calls.push_back("enable");
    // A failing enable, which the first-run step must tolerate while still writing the marker.
    if (script_.enable_fails) return webshell::fail("registry error 0x80070005");
    return {};
  }
  webshell::Result<void> disable() override {
    script_.calls.push_back("disable");
    return {};
  }
  webshell::Result<bool> is_enabled() override {
    script_.calls.push_back("is_enabled");
    return script_.is_enabled;
  }

 private:
  StoreScript& script_;
};

class FirstRunAutostart : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = tavrin::testing::use_scratch_roaming_folder(
        std::string("first-run-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Only the marker file's presence counts: WithTheMarkerAutostartIsOnlyRead writes it empty and
    // enabling is still skipped.
    marker_ = scratch_ / "com.tavrinai.desktop" / "autostart-init";
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // Runs the whole setup step of an app whose autostart facility follows the script.
  tavrin::testing::TestApp run_setup() {
    std::vector<std::unique_ptr<webshell::Plugin>> plugins;
    plugins.push_back(std::make_unique<tavrin::AutostartPlugin>(
        std::vector<std::string>{"--hidden"}, [] { return webshell::Result<std::string>("/opt/tavrin/tavrin"); },
        [this](const tavrin::AutostartEntry&) { return std::make_unique<ScriptedStore>(script_); }));
    auto t = tavrin::testing::make_test_app(std::move(plugins),
                                            [](webshell::App& app) { return tavrin::setup_app(app, false); });
    // ready() runs the setup step; a failure is recorded as a test failure, but the app is still
    // returned to the caller.
    auto ready = t.app.core().ready();
    EXPECT_TRUE(ready) << (ready ? "" : ready.error().message);
    return t;
  }

  fs::path scratch_;
  fs::path marker_;
  StoreScript script_;
};

TEST_F(FirstRunAutostart, FirstRunEnablesThenWritesTheMarker) {
  run_setup();
  // Enable comes before the read, and the marker holding "1" exists afterwards.
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"enable", "is_enabled"}));
  ASSERT_TRUE(fs::exists(marker_));
  std::ifstream file(marker_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "1");
}

TEST_F(FirstRunAutostart, FailedEnableStillWritesTheMarkerAndIsNotRetried) {
  script_.enable_fails = true;
  script_.is_enabled = false;
  run_setup();
  EXPECT_TRUE(fs::exists(marker_));
  script_.calls.clear();
  run_setup();
  // The second setup sees the marker and only reads the state, even though the first enable
  // failed.
  EXPECT_EQ(script_.calls, std::vector<std::string>{"is_enabled"});
}

TEST_F(FirstRunAutostart, WithTheMarkerAutostartIsOnlyRead) {
  fs::create_directories(marker_.parent_path());
  std::ofstream(marker_, std::ios::binary) << "";
  run_setup();
  EXPECT_EQ(script_.calls, std::vector<std::string>{"is_enabled"});
}

TEST_F(FirstRunAutostart, AutostartOnIsWhatIsEnabledReadsAndAnErrorIsOff) {
  struct Case {
    webshell::Result<bool> read;
    bool on;
  };
  // A failed is_enabled read counts as off rather than stopping setup.
  for (const auto& c : {Case{true, true}, Case{false, false}, Case{webshell::fail("wrong type"), false}}) {
    script_.is_enabled = c.read;
    auto t = run_setup();
    EXPECT_EQ(tavrin::first_run_autostart(t.app), c.on);
  }
}

TEST_F(FirstRunAutostart, DeletingTheMarkerEnablesAgain) {
  run_setup();
  // run_setup is called twice here, once inside this line. Turning AUTOSTART_INIT_FLAG off removes
  // the marker, so the next setup acts as a first run again.
  tavrin::set_flag(run_setup().app, tavrin::AUTOSTART_INIT_FLAG, false);
  script_.calls.clear();
  run_setup();
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"enable", "is_enabled"}));
}

}  // namespace
