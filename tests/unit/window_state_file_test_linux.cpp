// What may lie at the path of the window-state file: a pipe, a device, a socket, a folder or a
// huge file. Each start runs in a child process, so that a load that blocks or reads without
// end fails the test instead of hanging the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "test_app.h"
#include "webshell/window_state.h"

namespace {

namespace fs = std::filesystem;
using webshell::WindowStateCache;
using webshell::WindowStateRecord;

constexpr std::size_t LIMIT = 64 * 1024;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Bytes this process has read so far, through any file.
std::uintmax_t bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uintmax_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// The size of this process's address space.
std::size_t address_space() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmSize:")) return std::size_t(std::stoull(line.substr(7))) * 1024;
  return 0;
}

// What one start and exit of the facility did.
struct StartAndExit {
  bool ended = false;  // false: it failed, or was still running after a long while and was stopped
  bool loaded = false;
  std::uintmax_t read_by_load = 0;
  std::string errors;  // its standard error
};

class WindowStateFileKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: a socket's path holds at most 107 bytes.
    home_ = fs::temp_directory_path() / ("tavrin-wsk-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    fs::create_directories(file().parent_path());
  }
  void TearDown() override { fs::remove_all(home_); }

  fs::path file() const { return home_ / "config" / "com.tavrinai.desktop" / ".window-state.json"; }

  // Starts an app with the facility alone (no window, so the cache is the file's), has it
  // exit, which saves, all in a child process.
  StartAndExit start_and_exit() {
    const fs::path errors = home_ / "errors", report = home_ / "report";
    fs::remove(errors);
    fs::remove(report);
    const pid_t child = ::fork();
    if (child == 0) {
      // Whatever happens here, the child never returns into the test runner.
      try {
        in_child(errors, report);
      } catch (...) {
      }
      ::_exit(0);
    }
    StartAndExit run;
    // A start takes a moment; this long only stops a start that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        run.errors = read(errors);
        return run;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The report is written last: without it the child died on the way.
    std::ifstream in(report);
    run.ended = WIFEXITED(status) && bool(in >> run.loaded >> run.read_by_load);
    run.errors = read(errors);
    return run;
  }

  // The child's part: it reports what it saw in `report`, its standard error in `errors`.
  static void in_child(const fs::path& errors, const fs::path& report) {
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
#ifndef __SANITIZE_ADDRESS__
    // Bounds a load that reads a device without end (AddressSanitizer cannot run under it).
    const rlimit memory{address_space() + (std::size_t(1) << 30), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    const std::uintmax_t before = bytes_read();
    std::vector<std::unique_ptr<webshell::Plugin>> plugins;
    auto owned = std::make_unique<webshell::WindowStatePlugin>(
        webshell::WindowStateSettings{webshell::WindowStateFlags::ALL, ".window-state.json", {"buddy"}});
    auto* plugin = owned.get();
    plugins.push_back(std::move(owned));
    auto t = tavrin::testing::make_test_app(std::move(plugins));
    const std::uintmax_t after = bytes_read();
    const bool loaded = !plugin->cache().empty();
    t.backend->schedule([&] { t.app.request_exit(0); });
    t.app.run();
    std::fflush(stderr);
    std::ofstream(report) << loaded << ' ' << (after - before);
  }

  fs::path home_;
};

// A state of one window, padded with blanks to `size` bytes.
std::string state_text(std::size_t size = 0) {
  std::string text = R"({"main": [1000, 700, 50, 60, 1, 2, false, true, true, false]})";
  if (text.size() < size) text.append(size - text.size(), ' ');
  return text;
}

TEST_F(WindowStateFileKinds, OnlyARegularFileOfBoundedSizeIsReadAndTheSaveReplacesAnythingElse) {
  const WindowStateCache saved{{"main", {1000, 700, 50, 60, 1, 2, false, true, true, false}}};
  const fs::path elsewhere = home_ / "elsewhere.json";
  enum class After { File, Folder };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool loaded;
    bool reported;
    After after = After::File;
  };
  const Case cases[] = {
      {"a small file", [](const fs::path& p) { std::ofstream(p) << state_text(); }, true, false},
      {"a file of the limit", [](const fs::path& p) { std::ofstream(p) << state_text(LIMIT); }, true, false},
      {"nothing", [](const fs::path&) {}, false, false},
      {"a link to a small file",
       [&](const fs::path& p) {
         std::ofstream(elsewhere) << state_text();
         fs::create_symlink(elsewhere, p);
       },
       true, false},
      {"a file one byte over the limit", [](const fs::path& p) { std::ofstream(p) << state_text(LIMIT + 1); }, false,
       true},
      {"a named pipe nobody writes to", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false,
       true},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false, true},
      {"a socket",
       [](const fs::path& p) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(p.native().size(), sizeof address.sun_path);
         std::copy(p.native().begin(), p.native().end(), address.sun_path);
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(s);
       },
       false, true},
      // A folder cannot be renamed over: the save fails and the folder stays.
      {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, false, true, After::Folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file());
    fs::remove(elsewhere);
    c.make(file());
    const StartAndExit run = start_and_exit();
    if (!run.ended) {
      ADD_FAILURE() << "the start did not end: " << run.errors;
      continue;
    }
    EXPECT_EQ(run.loaded, c.loaded);
    EXPECT_LE(run.read_by_load, LIMIT + 1 + 16 * 1024) << "the load read far more than the file may hold";
    // One short line says why the file was passed over.
    if (c.reported) {
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
      EXPECT_TRUE(run.errors.ends_with("\n")) << run.errors;
      EXPECT_LT(run.errors.size(), 160u) << run.errors;
    } else {
      EXPECT_EQ(run.errors, "");
    }

    struct stat st {};
    ASSERT_EQ(::lstat(file().c_str(), &st), 0);
    if (c.after == After::Folder) {
      EXPECT_TRUE(fs::is_directory(file() / "inside"));
      continue;
    }
    // Not written through: the saved file took the path's place.
    EXPECT_TRUE(S_ISREG(st.st_mode)) << std::oct << st.st_mode;
    EXPECT_EQ(webshell::read_window_states(read(file())), c.loaded ? saved : WindowStateCache{});
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(read(elsewhere), state_text());
    }
  }
}

}  // namespace
