// Replacing a file whole on Windows while another writer, another instance sharing the
// roaming folder, is half-way through its own write of the same file.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "webshell/replace_file.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ReplaceFileWindows, AnotherWritersFileInFlightIsLeftToIt) {
  const fs::path dir = fs::temp_directory_path() / ("tavrin-replace-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "state.json";
  std::ofstream(path, std::ios::binary) << "old";

  // The other writer holds its temporary file open, unshared, with half its content.
  const fs::path theirs = dir / "state.json.tmp";
  HANDLE file = CreateFileW(theirs.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string content(64, 'a');
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, content.data(), 32, &written, nullptr));

  ASSERT_TRUE(webshell::replace_file(path, "mine"));
  EXPECT_EQ(read(path), "mine");

  // It finishes and puts its whole file in place.
  ASSERT_TRUE(WriteFile(file, content.data() + 32, 32, &written, nullptr));
  ASSERT_TRUE(CloseHandle(file));
  ASSERT_TRUE(MoveFileExW(theirs.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(read(path), content);

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"state.json"});
  fs::remove_all(dir);
}

}  // namespace
