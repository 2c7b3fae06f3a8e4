// Deleting a read-only marker on Windows, where DeleteFileW refuses it.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "shell/markers.h"

namespace {

// Each run uses its own temporary file name, built from the process id. The first round shows that
// a plain DeleteFileW is refused. The second round calls delete_marker_file on the same read-only
// path and passes only if the file is then gone.
TEST(WindowsMarkers, ReadOnlyMarkerIsDeletedPastTheAttribute) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  auto path = std::filesystem::path(temp) / ("tavrin-marker-" + std::to_string(GetCurrentProcessId()));
  for (int round = 0; round < 2; ++round) {
    std::ofstream(path, std::ios::binary) << "1";
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    if (round == 0) {
      // What the fallback is there for: the plain delete is refused.
      ASSERT_FALSE(DeleteFileW(path.c_str()));
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    } else {
      tavrin::delete_marker_file(path);
      EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
      // GetFileAttributesW fails for other reasons too, so the last error must also say the file
      // is missing.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
  }
  // These two calls tidy up if the second round left the read-only file behind.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

TEST(WindowsMarkers, MissingMarkerAndFolderAreNoError) {
  // Neither the folder nor the file exists. The test passes as long as delete_marker_file returns
  // normally.
  tavrin::delete_marker_file(L"C:\\no such folder\\pemo-off");
  SUCCEED();
}

}  // namespace
