// Without HOME and XDG_CONFIG_HOME there is no roaming folder: markers read as unset and
// setting them does nothing.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "shell/markers.h"
#include "test_app.h"

namespace {

class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = ::getenv(name)) value_ = value;
    ::unsetenv(name);
  }
  ~SavedVariable() {
    if (value_) ::setenv(name_, value_->c_str(), 1);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

TEST(MarkersWithoutFolder, ReadAsUnsetAndSettingDoesNothing) {
  auto scratch = std::filesystem::temp_directory_path() / ("tavrin-no-folder-" + std::to_string(::getpid()));
  // Empty for certain: a run that died here may have left the folder to a later process
  // with the same number.
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);  // a relative path would land here
  {
    SavedVariable home("HOME");
    SavedVariable config("XDG_CONFIG_HOME");
    auto t = tavrin::testing::make_test_app();
    EXPECT_FALSE(tavrin::flag_path(t.app, tavrin::AUTOSTART_INIT_FLAG));
    tavrin::set_flag(t.app, tavrin::AUTOSTART_INIT_FLAG, true);
    tavrin::set_flag(t.app, tavrin::ASSISTANT_OFF_FLAG, true);
    EXPECT_FALSE(tavrin::flag_exists(t.app, tavrin::AUTOSTART_INIT_FLAG));
    EXPECT_FALSE(tavrin::flag_exists(t.app, tavrin::ASSISTANT_OFF_FLAG));
    tavrin::set_flag(t.app, tavrin::ASSISTANT_OFF_FLAG, false);
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch));
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(scratch);
}

}  // namespace
