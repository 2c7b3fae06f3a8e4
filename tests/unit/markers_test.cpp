// Marker files in the roaming app folder: created with "1", present means set.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scratch_roaming.h"
#include "shell/markers.h"
#include "test_app.h"

namespace {

namespace fs = std::filesystem;
using tavrin::AUTOSTART_INIT_FLAG;
using tavrin::ASSISTANT_OFF_FLAG;

// This reads the whole file as binary. A missing file gives an empty string.
std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Each test gets an identifier of its own, so its roaming app folder starts out missing;
// on Linux the roaming folder itself is also a fresh temporary one.
class Markers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto context = tavrin::testing::test_context();
    // The clock count and the test name make each identifier new, so SetUp can require that the
    // folder does not exist yet.
    context.config.identifier = "com.tavrinai.desktop.test-" +
                                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The path may come back empty; TearDown removes it only when it is set.
    scratch_ = tavrin::testing::use_scratch_roaming_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The optional lets the app be built here, after the context is prepared, instead of when the
    // fixture is constructed.
    app_.emplace(tavrin::testing::make_test_app({}, {}, std::move(context)));
    folder_ = app_->app.roaming_app_folder().value();
    ASSERT_FALSE(fs::exists(folder_));
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overloads keep cleanup from throwing when something is missing or cannot be
    // removed.
    if (fs::exists(folder_, ec)) {
      for (auto& entry : fs::directory_iterator(folder_, ec))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
      fs::remove_all(folder_, ec);
    }
    if (!scratch_.empty()) fs::remove_all(scratch_, ec);
  }

  const webshell::App& app() const { return app_->app; }
  fs::path marker(std::string_view name) const { return folder_ / std::string(name); }

  std::optional<tavrin::testing::TestApp> app_;
  fs::path folder_;
  fs::path scratch_;
};

// Each marker's file name is its flag's string, placed directly in the roaming app folder.
TEST_F(Markers, PathIsTheNameInTheRoamingAppFolder) {
  EXPECT_EQ(tavrin::flag_path(app(), AUTOSTART_INIT_FLAG), folder_ / "autostart-init");
  EXPECT_EQ(tavrin::flag_path(app(), ASSISTANT_OFF_FLAG), folder_ / "pemo-off");
}

// Setting creates the missing folder. It writes only the asked marker, and the other stays unset.
TEST_F(Markers, SettingCreatesTheMissingFolderAndWritesOne) {
  EXPECT_FALSE(tavrin::flag_exists(app(), AUTOSTART_INIT_FLAG));
  tavrin::set_flag(app(), AUTOSTART_INIT_FLAG, true);
  EXPECT_TRUE(tavrin::flag_exists(app(), AUTOSTART_INIT_FLAG));
  EXPECT_EQ(read(marker(AUTOSTART_INIT_FLAG)), "1");
  EXPECT_FALSE(tavrin::flag_exists(app(), ASSISTANT_OFF_FLAG));
}

TEST_F(Markers, SettingAgainRewritesTheContent) {
  fs::create_directories(folder_);
  std::ofstream(marker(ASSISTANT_OFF_FLAG), std::ios::binary) << "something longer";
  // The rewrite truncates: "something longer" becomes exactly "1", not "1omething longer".
  tavrin::set_flag(app(), ASSISTANT_OFF_FLAG, true);
  EXPECT_EQ(read(marker(ASSISTANT_OFF_FLAG)), "1");
}

TEST_F(Markers, ClearingDeletesAndClearingAMissingMarkerDoesNothing) {
  tavrin::set_flag(app(), ASSISTANT_OFF_FLAG, true);
  tavrin::set_flag(app(), AUTOSTART_INIT_FLAG, true);
  tavrin::set_flag(app(), ASSISTANT_OFF_FLAG, false);
  EXPECT_FALSE(tavrin::flag_exists(app(), ASSISTANT_OFF_FLAG));
  EXPECT_FALSE(fs::exists(marker(ASSISTANT_OFF_FLAG)));
  EXPECT_TRUE(tavrin::flag_exists(app(), AUTOSTART_INIT_FLAG));

  // Clearing a marker that is already gone raises no error and leaves other markers in place.
  tavrin::set_flag(app(), ASSISTANT_OFF_FLAG, false);
  EXPECT_FALSE(tavrin::flag_exists(app(), ASSISTANT_OFF_FLAG));
  EXPECT_TRUE(fs::exists(marker(AUTOSTART_INIT_FLAG)));
}

TEST_F(Markers, ClearingWithoutTheFolderCreatesNothing) {
  // Clearing never creates the folder it would delete from.
  tavrin::set_flag(app(), ASSISTANT_OFF_FLAG, false);
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(Markers, AReadOnlyMarkerIsDeleted) {
  tavrin::set_flag(app(), ASSISTANT_OFF_FLAG, true);
  // With all write bits gone, clearing must still remove the file.
  fs::permissions(marker(ASSISTANT_OFF_FLAG), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  tavrin::set_flag(app(), ASSISTANT_OFF_FLAG, false);
  EXPECT_FALSE(fs::exists(marker(ASSISTANT_OFF_FLAG)));
  EXPECT_FALSE(tavrin::flag_exists(app(), ASSISTANT_OFF_FLAG));
}

// Presence alone means set: an empty file, the content "0" and a folder all count.
TEST_F(Markers, AnyContentOrAFolderCountsAsSet) {
  fs::create_directories(folder_);
  std::ofstream(marker(ASSISTANT_OFF_FLAG), std::ios::binary);  // empty
  std::ofstream(marker(AUTOSTART_INIT_FLAG), std::ios::binary) << "0";
  EXPECT_TRUE(tavrin::flag_exists(app(), ASSISTANT_OFF_FLAG));
  EXPECT_TRUE(tavrin::flag_exists(app(), AUTOSTART_INIT_FLAG));

  fs::remove(marker(ASSISTANT_OFF_FLAG));
  fs::create_directory(marker(ASSISTANT_OFF_FLAG));
  EXPECT_TRUE(tavrin::flag_exists(app(), ASSISTANT_OFF_FLAG));
}

}  // namespace
