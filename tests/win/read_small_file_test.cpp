// Reading a small file on Windows: only a file on a disk, and only up to the limit. A pipe, a
// device, a folder or a huge file is told apart before anything is read from it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include "webshell/read_small_file.h"

namespace {

namespace fs = std::filesystem;
using Outcome = webshell::SmallFile::Outcome;

constexpr std::size_t LIMIT = 64 * 1024;

// A file of `size` bytes that holds nothing: the disk keeps no data for it.
void make_sized(const fs::path& path, std::int64_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end{};
  end.QuadPart = size;
  EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
}

TEST(ReadSmallFileWindows, OnlyAFileOnADiskOfBoundedSizeIsRead) {
  const fs::path dir = fs::temp_directory_path() / ("tavrin-small-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  // A pipe that someone serves; reading it would wait on the server for ever.
  const std::wstring pipe_name = L"\\\\.\\pipe\\tavrin-small-" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                 nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);

  struct Case {
    const char* what;
    fs::path path;
    std::function<void(const fs::path&)> make;
    Outcome outcome;
    std::size_t size = 0;
  };
  const Case cases[] = {
      {"a small file", dir / "small", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "{}"; },
       Outcome::Read, 2},
      {"a file of the limit", dir / "limit", [](const fs::path& p) { make_sized(p, LIMIT); }, Outcome::Read, LIMIT},
      {"a file one byte over", dir / "over", [](const fs::path& p) { make_sized(p, LIMIT + 1); }, Outcome::TooLarge},
      {"a file over 4 GiB", dir / "huge", [](const fs::path& p) { make_sized(p, (std::int64_t(1) << 32) + 1); },
       Outcome::TooLarge},
      {"a folder", dir / "folder", [](const fs::path& p) { fs::create_directory(p); }, Outcome::NotRegular},
      {"nothing", dir / "missing", {}, Outcome::Missing},
      {"nothing in a missing folder", dir / "missing" / "file", {}, Outcome::Missing},
      {"the null device", L"\\\\.\\NUL", {}, Outcome::NotRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.make) c.make(c.path);
    const webshell::SmallFile file = webshell::read_small_file(c.path, LIMIT);
    EXPECT_EQ(int(file.outcome), int(c.outcome)) << file.problem;
    EXPECT_EQ(file.bytes.size(), c.size);
  }
  // A reader that read the pipe would wait on its server: it goes away after a long while.
  std::future<webshell::SmallFile> reading =
      std::async(std::launch::async, [&] { return webshell::read_small_file(pipe_name, LIMIT); });
  const bool answered = reading.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
  CloseHandle(pipe);
  EXPECT_TRUE(answered) << "the pipe was read";
  EXPECT_EQ(int(reading.get().outcome), int(Outcome::NotRegular));
  fs::remove_all(dir);
}

}  // namespace
