// Replacing a file whole on Linux: what the temporary file may and may not do.
#include "webshell/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every name in a folder, links included.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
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
  EXPECT_EQ(names_in(dir_), std::set<std::string>{"state.json"});
}

TEST_F(ReplaceFile, EachWriteHasATemporaryNameOfItsOwn) {
  const fs::path path = dir_ / "state.json";
  auto a = webshell::temporary_path_for(path);
  auto b = webshell::temporary_path_for(path);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), dir_);
  const std::string name = a->filename().string();
  ASSERT_EQ(name.size(), std::string("state.json.tmp-").size() + 16) << name;
  EXPECT_TRUE(name.starts_with("state.json.tmp-")) << name;
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 15), std::string::npos) << name;
}

// What already lies beside the file, a link planted there or a file that another writer is
// still writing, is neither written through nor touched.
TEST_F(ReplaceFile, NamesTakenBesideTheFileAreLeftAlone) {
  const fs::path path = dir_ / "state.json";
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, temporary());
  std::ofstream(dir_ / "state.json.tmp-0123456789abcdef") << "half a fi";
  const auto before = names_in(dir_);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(webshell::replace_file(path, "round " + std::to_string(round)));
    EXPECT_EQ(read(path), "round " + std::to_string(round));
  }
  EXPECT_EQ(read(victim), "precious");
  EXPECT_EQ(fs::read_symlink(temporary()), victim);
  EXPECT_EQ(read(dir_ / "state.json.tmp-0123456789abcdef"), "half a fi");
  auto after = before;
  after.insert("state.json");
  EXPECT_EQ(names_in(dir_), after);
}

// Two instances sharing one folder save at the same moment, and one of them is killed while
// it writes: the other's file must come through whole.
TEST_F(ReplaceFile, AWriterKilledMidWayCannotCutAnotherWritersFile) {
  const fs::path path = dir_ / "state.json";
  std::ofstream(path) << "old";
  // The first writer has created its temporary file and written half of it.
  const std::string first(64, 'a');
  int fd = ::open(temporary().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, first.data(), 32), 32);

  // The second is killed by its file-size limit once it has written 8 bytes.
  pid_t second = ::fork();
  ASSERT_NE(second, -1);
  if (second == 0) {
    ::prctl(PR_SET_DUMPABLE, 0);  // no core dump
    const rlimit small{8, 8};
    ::setrlimit(RLIMIT_FSIZE, &small);
    (void)webshell::replace_file(path, std::string(64, 'b'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(read(path), "old");

  // The first finishes and renames what it wrote.
  ASSERT_EQ(::write(fd, first.data() + 32, 32), 32);
  ASSERT_EQ(::close(fd), 0);
  ASSERT_EQ(::rename(temporary().c_str(), path.c_str()), 0);
  EXPECT_EQ(read(path), first);
}

// Only what a killed writer of this file leaves, a plain file under the exact temporary name,
// and only once it is old, is removed.
TEST_F(ReplaceFile, StaleTemporariesAreRemovedAndEverythingElseStays) {
  const fs::path path = dir_ / "state.json";
  std::ofstream(path) << "kept";
  const fs::path target = dir_ / "target";
  std::ofstream(target) << "kept";
  const std::time_t now = std::time(nullptr);
  const std::time_t old = now - 11 * 60, fresh = now - 60;
  enum Kind { File, Link, Folder };
  const struct {
    std::string name;
    Kind kind;
    std::time_t written;
    bool stays;
  } entries[] = {
      {"state.json.tmp-0123456789abcdef", File, old, false},
      {"state.json.tmp-ffffffffffffffff", File, 0, false},
      {"state.json.tmp-00112233445566ff", File, fresh, true},
      {"state.json.tmp-a1b2c3d4e5f60718", File, now + 3600, true},  // a clock that was set back
      {"state.json.tmp-0123456789ABCDEF", File, old, true},
      {"state.json.tmp-0123456789abcde", File, old, true},
      {"state.json.tmp-0123456789abcdef0", File, old, true},
      {"state.json.tmp-0123456789abcdeg", File, old, true},
      {"state.json.tmp", File, old, true},
      {"state.json.tmp-0123456789abcdef.json", File, old, true},
      {"other.json.tmp-0123456789abcdef", File, old, true},
      {"xstate.json.tmp-0123456789abcdef", File, old, true},
      {"state.json.tmp-1111111111111111", Link, old, true},
      {"state.json.tmp-2222222222222222", Folder, old, true},
  };
  for (const auto& e : entries) {
    const fs::path p = dir_ / e.name;
    if (e.kind == File) std::ofstream(p) << "half a fi";
    if (e.kind == Link) fs::create_symlink(target, p);
    if (e.kind == Folder) fs::create_directory(p);
    const timespec times[2] = {{e.written, 0}, {e.written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << e.name;
  }
  // The link's target is old too: only the link's own kind and name count.
  const timespec times[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);

  webshell::remove_stale_temporaries(path, std::chrono::minutes(10));
  for (const auto& e : entries) EXPECT_EQ(fs::exists(fs::symlink_status(dir_ / e.name)), e.stays) << e.name;
  EXPECT_EQ(read(path), "kept");
  EXPECT_EQ(read(target), "kept");
}

TEST_F(ReplaceFile, AFailedReplaceKeepsTheOldContentAndLeavesNothingBehind) {
  // A folder with content in the file's place: the rename fails.
  const fs::path taken = dir_ / "state.json";
  fs::create_directories(taken / "inside");
  EXPECT_FALSE(webshell::replace_file(taken, "new"));
  EXPECT_TRUE(fs::is_directory(taken / "inside"));
  EXPECT_EQ(names_in(dir_), std::set<std::string>{"state.json"});
  // A folder that does not exist: nothing is created.
  EXPECT_FALSE(webshell::replace_file(dir_ / "missing" / "state.json", "new"));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
