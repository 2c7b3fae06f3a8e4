// Real processes meeting through the lock file and the socket. The later launch is this
// test program started again (fresh process, own arguments and working directory) running
// only the LaterLaunch case, which claims the instance and must not come back.
#include <glib.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "single_instance_test_app.h"
#include "webshell/app.h"
#include "webshell/single_instance.h"
#include "webshell/testing/memory_backend.h"

namespace {

namespace fs = std::filesystem;
using single_instance_test::build_app;
using single_instance_test::claim_started;
using single_instance_test::Received;
using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr const char* CHILD_ID_VAR = "SINGLE_INSTANCE_TEST_IDENTIFIER";
constexpr int CHILD_RETURNED = 3;


// Run in the spawned process only: builds the application, which hands over and ends the
// process with 0; getting past the build is a failure the parent sees as its exit code.
TEST(SingleInstanceLaterLaunch, ClaimsAndEnds) {
  const char* id = std::getenv(CHILD_ID_VAR);
  if (!id) GTEST_SKIP() << "only run as a spawned later launch";
  single_instance_test::note_claim_start();
  auto app = build_app(id, nullptr);
  std::_Exit(app ? CHILD_RETURNED : CHILD_RETURNED + 1);
}

class SingleInstanceLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/single-instance-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    root_ = pattern;
    runtime_ = root_ / "runtime";
    fs::create_directory(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_runtime_ = old;
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    static int counter = 0;
    identifier_ = "test.single-instance." + std::to_string(::getpid()) + "." + std::to_string(++counter);
  }

  void TearDown() override {
    if (saved_runtime_) ::setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path lock_path() const { return runtime_ / (identifier_ + "-sim"); }
  fs::path socket_path() const { return runtime_ / (identifier_ + "-sic"); }

  // Starts this test program again as a later launch in `cwd` with extra arguments.
  pid_t spawn_later_launch(const fs::path& cwd, const std::vector<std::string>& extra) {
    std::vector<std::string> args{fs::read_symlink("/proc/self/exe").string(),
                                  "--gtest_filter=SingleInstanceLaterLaunch.ClaimsAndEnds"};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string id = identifier_;
    pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::setenv(CHILD_ID_VAR, id.c_str(), 1);
      if (::chdir(cwd.c_str()) != 0) std::_Exit(90);
      if (int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      std::_Exit(91);
    }
    last_args_ = args;
    return pid;
  }

  // Runs the default main context until the process ends; its exit status. The limit only
  // stops a hang: starting a process can take long on a busy machine.
  int pump_until_exit(pid_t pid, std::chrono::milliseconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(2ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }

  // Runs the default main context until `done` holds; false when `limit` passed first.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      dispatch_ready();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // Dispatches whatever the main context has ready now, such as a connection that a
  // connect() which returned has already queued on the listening socket.
  static void dispatch_ready() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  fs::path root_;
  fs::path runtime_;
  std::optional<std::string> saved_runtime_;
  std::string identifier_;
  std::vector<std::string> last_args_;
};

TEST_F(SingleInstanceLinux, LaterLaunchHandsItsDirectoryAndArgumentsOverAndEndsWithZero) {
  std::vector<Received> received;
  auto first = build_app(identifier_, &received);
  ASSERT_TRUE(first);
  // Private to the user: nobody else may find, lock or talk to the endpoint.
  struct stat st {};
  ASSERT_EQ(::stat(socket_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(lock_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const fs::path cwd = root_ / "work dir \xd8\xb4";
  fs::create_directory(cwd);
  pid_t pid = spawn_later_launch(cwd, {"--hidden", "", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"});
  EXPECT_EQ(pump_until_exit(pid), 0);

  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].cwd, cwd.string());
  EXPECT_EQ(received[0].args, last_args_);
}

TEST_F(SingleInstanceLinux, LaterLaunchEndsWithZeroAfterAboutASecondWhenNobodyAnswers) {
  // Someone holds the guard but serves no socket (still starting, or its socket failed).
  int fd = ::open(lock_path().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

  pid_t pid = spawn_later_launch(root_, {});
  EXPECT_EQ(pump_until_exit(pid), 0);
  const auto ended = std::chrono::steady_clock::now();
  const auto started = claim_started(root_);
  ASSERT_TRUE(started);
  // It waited out its tries. Anything beyond that depends on the machine's load, so no
  // upper bound: the wait's own limit stops a hang.
  EXPECT_GE(ended - *started, 900ms);
  ::close(fd);
}

TEST_F(SingleInstanceLinux, ACrashedInstanceLeavesNothingThatBlocksTheNext) {
  pid_t crashed = ::fork();
  if (crashed == 0) {
    auto app = build_app(identifier_, nullptr);
    ::kill(::getpid(), SIGKILL);  // no clean-up of any kind
    std::_Exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(crashed, &status, 0), crashed);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(lock_path()));
  ASSERT_TRUE(fs::exists(fs::symlink_status(socket_path())));

  std::vector<Received> received;
  auto next = build_app(identifier_, &received);  // returns only as the first instance
  ASSERT_TRUE(next);
  pid_t pid = spawn_later_launch(root_, {"again"});
  EXPECT_EQ(pump_until_exit(pid), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args.back(), "again");
}

TEST_F(SingleInstanceLinux, ExitCleanUpReleasesTheInstance) {
  auto first = build_app(identifier_, nullptr);
  ASSERT_TRUE(first);
  first->resources().clear();
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket_path())));

  // The next launch is a first instance again: its build returns.
  pid_t pid = spawn_later_launch(root_, {});
  EXPECT_EQ(pump_until_exit(pid), CHILD_RETURNED);
}

// Sends raw bytes to the running instance's socket, as a misbehaving client would, and
// waits until the instance is done with them: it closes the connection once it has handled
// the message (after its answer) or dropped it.
void send_raw(const fs::path& socket, const std::string& bytes) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  // Only a stop for a hang: the instance's own deadline drops a stalled client long before.
  timeval limit{120, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  char answer[16];
  while (::recv(fd, answer, sizeof(answer), 0) > 0) {
  }
  ::close(fd);
}

std::string frame(std::uint32_t id, const std::string& payload, std::optional<std::uint32_t> length = {}) {
  std::string out(8, '\0');
  const std::uint32_t len = length.value_or(std::uint32_t(payload.size()));
  std::memcpy(out.data(), &id, 4);
  std::memcpy(out.data() + 4, &len, 4);
  return out + payload;
}

TEST_F(SingleInstanceLinux, AnyMessageOnTheSocketIsHandledWithoutHarm) {
  std::vector<Received> received;
  auto first = build_app(identifier_, &received);
  ASSERT_TRUE(first);

  struct Case {
    const char* what;
    std::string bytes;
    std::optional<Received> expected;  // nothing when the message is dropped
  };
  const std::string FFFD = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"empty connection", "", std::nullopt},
      {"half a header", "\x07\x06"s, std::nullopt},
      {"shorter than announced", frame(1543, "/w", 100), std::nullopt},
      {"larger than the cap", frame(1543, "", 0x7fffffff), std::nullopt},
      {"unknown data id", frame(7, "/w\0a"s), std::nullopt},
      {"empty payload", frame(1543, ""), Received{{}, ""}},
      {"invalid UTF-8", frame(1543, "/w\xff\0\xc3"s), Received{{FFFD}, "/w" + FFFD}},
      {"older form with a NUL inside", frame(1542, "/w|a\0|b"s), Received{{"a"}, "/w"}},
      {"older form without separator", frame(1542, "/only"), Received{{}, "/only"}},
      {"large but allowed", frame(1543, "/w\0"s + std::string(600000, 'x')), Received{{std::string(600000, 'x')}, "/w"}},
  };
  for (const auto& c : cases) {
    received.clear();
    // From another thread: a large message only fits through while the loop reads it.
    std::atomic<bool> done = false;
    std::thread sender([&] {
      send_raw(socket_path(), c.bytes);
      done = true;
    });
    const bool answered = pump_until([&] { return done.load(); });
    sender.join();
    ASSERT_TRUE(answered) << c.what << ": the connection was never closed";
    if (c.expected) {
      ASSERT_EQ(received.size(), 1u) << c.what;
      EXPECT_EQ(received[0].cwd, c.expected->cwd) << c.what;
      EXPECT_EQ(received[0].args, c.expected->args) << c.what;
    } else {
      EXPECT_TRUE(received.empty()) << c.what;
    }
  }

  // Still serving after all of that.
  received.clear();
  pid_t pid = spawn_later_launch(root_, {});
  EXPECT_EQ(pump_until_exit(pid), 0);
  EXPECT_EQ(received.size(), 1u);
}

// The folder used when $XDG_RUNTIME_DIR is missing or not private.
class SingleInstanceFallback : public SingleInstanceLinux {
 protected:
  void SetUp() override {
    SingleInstanceLinux::SetUp();
    const char* old = std::getenv("XDG_STATE_HOME");
    if (old) saved_state_ = old;
    ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    char host[256] = {};
    ::gethostname(host, sizeof(host) - 1);
    fallback_ = root_ / "state" / ("webshell-runtime-"s + host);
  }
  void TearDown() override {
    if (saved_state_) ::setenv("XDG_STATE_HOME", saved_state_->c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
    SingleInstanceLinux::TearDown();
  }
  std::optional<std::string> saved_state_;
  fs::path fallback_;
};

TEST_F(SingleInstanceFallback, AnUnsafeOrMissingRuntimeFolderGivesWayToThePrivateOne) {
  // A runtime folder others may write to could be used to intercept or fake hand-overs.
  for (bool missing : {false, true}) {
    if (missing) ::unsetenv("XDG_RUNTIME_DIR");
    else fs::permissions(runtime_, fs::perms::all, fs::perm_options::replace);
    std::vector<Received> received;
    auto first = build_app(identifier_, &received);
    ASSERT_TRUE(first);
    EXPECT_FALSE(fs::exists(lock_path()));
    EXPECT_TRUE(fs::exists(fallback_ / (identifier_ + "-sim")));
    EXPECT_EQ(fs::status(fallback_).permissions(), fs::perms::owner_all);
    // The later launch finds it there too.
    pid_t pid = spawn_later_launch(root_, {"there"});
    EXPECT_EQ(pump_until_exit(pid), 0);
    ASSERT_EQ(received.size(), 1u) << (missing ? "missing" : "unsafe");
    EXPECT_EQ(received[0].args.back(), "there");
    first->resources().clear();
  }
}

// A socket's address holds at most 107 bytes; a deep home folder or a long host name gives a
// longer path, in the runtime folder or in the fallback.
TEST_F(SingleInstanceFallback, AFolderTooDeepForASocketAddressStillServesTheHandOver) {
  const fs::path deep = root_ / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  for (bool fallback : {false, true}) {
    fs::path folder = deep;
    if (fallback) {
      ::unsetenv("XDG_RUNTIME_DIR");
      ::setenv("XDG_STATE_HOME", deep.c_str(), 1);
      folder = deep / fallback_.filename();
    } else {
      fs::permissions(deep, fs::perms::owner_all, fs::perm_options::replace);
      ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    }
    const fs::path socket = folder / (identifier_ + "-sic");
    ASSERT_GE(socket.string().size(), sizeof(sockaddr_un::sun_path));

    std::vector<Received> received;
    auto first = build_app(identifier_, &received);
    ASSERT_TRUE(first);
    struct stat st {};
    ASSERT_EQ(::stat(socket.c_str(), &st), 0) << (fallback ? "fallback" : "runtime");
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    pid_t pid = spawn_later_launch(root_, {"deep"});
    EXPECT_EQ(pump_until_exit(pid), 0);
    ASSERT_EQ(received.size(), 1u) << (fallback ? "fallback" : "runtime");
    EXPECT_EQ(received[0].args.back(), "deep");
    first->resources().clear();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
  }
}

// Whoever gets to the fallback's name first must not be able to switch the guard off: a
// start that cannot have a private folder fails rather than run a second instance.
TEST_F(SingleInstanceFallback, APlantedFolderFailsTheStartInsteadOfRunningUnguarded) {
  ::unsetenv("XDG_RUNTIME_DIR");
  fs::create_directories(root_ / "state");
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(elsewhere, fallback_);
  EXPECT_FALSE(build_app(identifier_, nullptr));
  EXPECT_FALSE(fs::exists(elsewhere / (identifier_ + "-sim")));
  fs::remove(fallback_);

  if (::geteuid() == 0) {
    fs::create_directory(fallback_);
    fs::permissions(fallback_, fs::perms::all, fs::perm_options::replace);
    ASSERT_EQ(::chown(fallback_.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(build_app(identifier_, nullptr));
    fs::remove(fallback_);
  }

  // A folder of this user's own with a looser mode is made private and used.
  fs::create_directory(fallback_);
  fs::permissions(fallback_, fs::perms::all, fs::perm_options::replace);
  auto first = build_app(identifier_, nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(fs::status(fallback_).permissions(), fs::perms::owner_all);
  first->resources().clear();
}

// Connections that never send anything must not crowd out a real later launch.
TEST_F(SingleInstanceLinux, IdleConnectionsDoNotCrowdOutALaterLaunch) {
  std::vector<Received> received;
  auto first = build_app(identifier_, &received);
  ASSERT_TRUE(first);
  std::vector<int> idle;
  for (int i = 0; i < 12; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path().c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    idle.push_back(fd);
    dispatch_ready();  // the instance takes it
  }
  pid_t pid = spawn_later_launch(root_, {"crowded"});
  EXPECT_EQ(pump_until_exit(pid), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args.back(), "crowded");
  for (int fd : idle) ::close(fd);
}

}  // namespace
