// The window-state file under a roaming folder whose name is Arabic, as it is for a user
// whose account name is: saved at exit and read back at the next start.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "test_app.h"
#include "webshell/window_state.h"

namespace {

namespace fs = std::filesystem;

class WindowsWindowState : public ::testing::Test {
 protected:
  void SetUp() override {
    identifier_ = "com.tavrinai.نافذة " + std::to_string(GetCurrentProcessId());
    auto context = tavrin::testing::test_context();
    context.config.identifier = identifier_;
    auto app = tavrin::testing::make_test_app({}, {}, std::move(context));
    auto folder = app.app.roaming_app_folder();
    ASSERT_TRUE(folder);
    folder_ = *folder;
    // Under Wine the process ID, and so the folder, is the same in every run: a run that was
    // killed left its files.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // An app with the facility, whose setup makes the main window.
  tavrin::testing::TestApp start() {
    std::vector<std::unique_ptr<webshell::Plugin>> plugins;
    auto plugin = std::make_unique<webshell::WindowStatePlugin>(
        webshell::WindowStateSettings{webshell::WindowStateFlags::ALL, ".window-state.json", {"buddy"}});
    plugin_ = plugin.get();
    plugins.push_back(std::move(plugin));
    auto context = tavrin::testing::test_context();
    context.config.identifier = identifier_;
    auto t = tavrin::testing::make_test_app(
        std::move(plugins),
        [](webshell::App& app) -> webshell::Result<void> {
          auto main = webshell::WindowBuilder(app, "main", webshell::WebviewUrl::app("index.html"))
                          .inner_size(1360, 880)
                          .position(280, 100)
                          .build();
          if (!main) return std::unexpected(main.error());
          return {};
        },
        std::move(context));
    EXPECT_TRUE(t.app.core().ready());
    return t;
  }

  std::string identifier_;
  fs::path folder_;
  webshell::WindowStatePlugin* plugin_ = nullptr;
};

TEST_F(WindowsWindowState, SavedAndReadBackUnderAnArabicFolderName) {
  ASSERT_NE(folder_.wstring().find(L"\u0646\u0627\u0641\u0630\u0629"), std::wstring::npos);
  {
    auto t = start();
    auto& main = t.window("main");
    main.live.outer_position = {300, 200};
    webshell::WindowEvent moved(webshell::WindowEventKind::Moved);
    main.core.emit(moved);
    main.live.visible = false;
    t.backend->schedule([&] { t.app.request_exit(0); });
    t.app.run();
  }
  EXPECT_TRUE(fs::is_regular_file(folder_ / ".window-state.json"));
  // Nothing of the write is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}), 1);

  auto again = start();
  auto cache = plugin_->cache();
  ASSERT_TRUE(cache.contains("main"));
  EXPECT_EQ(cache.at("main"), (webshell::WindowStateRecord{1360, 880, 300, 200, 280, 100, false, false, true, false}));
}

// A start passes over a file larger than any saved state can be, and takes one of the limit.
TEST_F(WindowsWindowState, AFileOverTheLimitIsPassedOver) {
  const std::string record = R"({"main": [1000, 700, 50, 60, 1, 2, false, true, true, false]})";
  fs::create_directories(folder_);
  for (std::size_t size : {std::size_t(64 * 1024), std::size_t(64 * 1024 + 1)}) {
    std::ofstream(folder_ / ".window-state.json", std::ios::binary) << record << std::string(size - record.size(), ' ');
    auto t = start();
    EXPECT_EQ(plugin_->cache().at("main").x, size > 64 * 1024 ? 280 : 50) << size;
  }
}

// Saves that were killed left their temporary files: a start removes the old ones and
// leaves a fresh one, which another instance may be writing.
TEST_F(WindowsWindowState, AStartRemovesTheTemporariesOfKilledSaves) {
  fs::create_directories(folder_);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto minutes_ago = [&](std::uint64_t minutes) {
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= minutes * 60 * 10'000'000;  // in 100 ns
    return FILETIME{t.LowPart, t.HighPart};
  };
  const struct {
    const wchar_t* name;
    std::uint64_t age;
    bool stays;
  } files[] = {
      {L".window-state.json.tmp-0123456789abcdef", 11, false},
      {L".window-state.json.tmp-fedcba9876543210", 60 * 24 * 400, false},
      {L".window-state.json.tmp-00112233445566ff", 1, true},
      {L".window-state.json.tmp-0123456789abcde", 60, true},
      {L"other.json.tmp-0123456789abcdef", 60, true},
  };
  for (const auto& f : files) {
    HANDLE file = CreateFileW((folder_ / f.name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const FILETIME written = minutes_ago(f.age);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
  }
  auto t = start();
  for (const auto& f : files) EXPECT_EQ(fs::exists(folder_ / f.name), f.stays) << fs::path(f.name).string();
}

}  // namespace
