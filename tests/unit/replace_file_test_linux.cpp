// Replacing a file whole on Linux: what the temporary file may and may not do.
#include "webshell/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tavrin-replace-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path temporary() const { return dir_ / "state.json.tmp"; }
  fs::path dir_;
};

TEST_F(ReplaceFile, WritesAFileOnlyTheUserMayRead) {
  const fs::path path = dir_ / "state.json";
  std::ofstream(path) << "old";
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(webshell::replace_file(path, "new"));
  EXPECT_EQ(read(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary())));
}

TEST_F(ReplaceFile, WhateverHoldsTheTemporaryNameIsReplacedNotWrittenThrough) {
  const fs::path path = dir_ / "state.json";
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "precious";
  for (int round = 0; round < 2; ++round) {
    // A link to another file, then a file left by a write that was cut short.
    if (round == 0) fs::create_symlink(victim, temporary());
    else std::ofstream(temporary()) << "half a fi";
    ASSERT_TRUE(webshell::replace_file(path, "round " + std::to_string(round)));
    EXPECT_EQ(read(path), "round " + std::to_string(round));
    EXPECT_EQ(read(victim), "precious");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary())));
  }
}

TEST_F(ReplaceFile, AFailedReplaceKeepsTheOldContentAndLeavesNothingBehind) {
  // A folder with content in the file's place: the rename fails.
  const fs::path taken = dir_ / "state.json";
  fs::create_directories(taken / "inside");
  EXPECT_FALSE(webshell::replace_file(taken, "new"));
  EXPECT_TRUE(fs::is_directory(taken / "inside"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary())));
  // A folder that does not exist: nothing is created.
  EXPECT_FALSE(webshell::replace_file(dir_ / "missing" / "state.json", "new"));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
