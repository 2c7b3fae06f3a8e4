// Autostart against the real registry API (under Wine): the values as Windows sees them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "shell/autostart.h"
#include "shell/autostart_platform.h"
#include "shell/autostart_registry.h"
#include "test_app.h"
#include "webshell/win32/system_registry.h"

namespace {

using tavrin::AutostartEntry;
using tavrin::AutostartHiveMode;

// The Run key, looked up under both the user and the machine hive.
const wchar_t* const RUN = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The StartupApproved key; tests create it in the user hive only where they need it.
const wchar_t* const APPROVED = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Type and data only mean something when status is ERROR_SUCCESS; a missing value gives
// ERROR_FILE_NOT_FOUND, which the tests compare against.
struct RawValue {
  LSTATUS status = ERROR_SUCCESS;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// The first call passes no buffer to learn the size, the second fills it. RRF_RT_ANY accepts every
// type and RRF_NOEXPAND returns REG_EXPAND_SZ text unexpanded with its own type. The second resize
// trims to the size actually written.
RawValue read_raw(HKEY root, const wchar_t* key, const std::wstring& name) {
  RawValue value;
  DWORD size = 0;
  value.status = RegGetValueW(root, key, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size);
  if (value.status != ERROR_SUCCESS) return value;
  value.data.resize(size);
  value.status = RegGetValueW(root, key, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.data.data(), &size);
  value.data.resize(size);
  return value;
}

// The bytes a REG_SZ value holds: the UTF-16 text plus its terminating null. "ab" gives (2 + 1) *
// 2 = 6 bytes.
std::vector<BYTE> utf16_bytes(const std::wstring& text) {
  auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return {bytes, bytes + (text.size() + 1) * sizeof(wchar_t)};
}

// Each test uses its own value name and leaves no value or key of its own behind. Under Wine
// a process gets the same ID in every run, so a run that was killed may have left the values
// of that name: they go before the test too.
class RealRegistryAutostart : public ::testing::Test {
 protected:
  // The value name joins a fixed prefix, the process ID and the test name, copied character by
  // character between narrow and wide strings. The entry's path contains a space and takes the
  // argument "--hidden" in the user hive.
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name_ = L"TavrinTest" + std::to_wstring(GetCurrentProcessId()) + std::wstring(test.begin(), test.end());
    entry_ = {std::string(name_.begin(), name_.end()), "C:\\Program Files\\Tavrin App\\tavrin.exe", {"--hidden"},
              AutostartHiveMode::CurrentUser};
    registry_ = webshell::system_registry();
    delete_values();
  }
  // The approval key is removed only when this test created it.
  void TearDown() override {
    delete_values();
    if (created_approved_key_) RegDeleteKeyW(HKEY_CURRENT_USER, APPROVED);
  }

  // Both keys in both hives are cleared; results are ignored because most of these values do not
  // exist.
  void delete_values() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      RegDeleteKeyValueW(root, RUN, name_.c_str());
      RegDeleteKeyValueW(root, APPROVED, name_.c_str());
    }
  }

  // Opens or creates the user approval key; the disposition records whether it was new, and the OR
  // keeps that once it is true.
  void ensure_user_approved_key() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, APPROVED, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    created_approved_key_ = created_approved_key_ || disposition == REG_CREATED_NEW_KEY;
    RegCloseKey(key);
  }

  std::wstring name_;
  AutostartEntry entry_;
  std::unique_ptr<webshell::Registry> registry_;
  bool created_approved_key_ = false;
};

// The Run value is REG_SZ holding the path in quotes, since it contains a space, followed by the
// arguments; the machine hive stays empty. Disabling twice succeeds, the second time with no value
// left.
TEST_F(RealRegistryAutostart, UserHiveRoundTripWithExactRunValue) {
  ASSERT_FALSE(tavrin::is_autostart_enabled(*registry_, entry_).value());
  ASSERT_TRUE(tavrin::enable_autostart(*registry_, entry_));

  auto run = read_raw(HKEY_CURRENT_USER, RUN, name_);
  ASSERT_EQ(run.status, ERROR_SUCCESS);
  EXPECT_EQ(run.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(run.data, utf16_bytes(L"\"C:\\Program Files\\Tavrin App\\tavrin.exe\" --hidden"));
  EXPECT_EQ(read_raw(HKEY_LOCAL_MACHINE, RUN, name_).status, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(tavrin::is_autostart_enabled(*registry_, entry_).value());

  ASSERT_TRUE(tavrin::disable_autostart(*registry_, entry_));
  EXPECT_EQ(read_raw(HKEY_CURRENT_USER, RUN, name_).status, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(tavrin::is_autostart_enabled(*registry_, entry_).value());
  EXPECT_TRUE(tavrin::disable_autostart(*registry_, entry_));
}

// Where the user approval key exists, enabling writes a 12-byte REG_BINARY value. A hand-set value
// with a different first byte reads as disabled although the Run value is present.
TEST_F(RealRegistryAutostart, ApprovalValueIsWrittenWhereTheKeyExistsAndRead) {
  ensure_user_approved_key();
  ASSERT_TRUE(tavrin::enable_autostart(*registry_, entry_));
  auto approved = read_raw(HKEY_CURRENT_USER, APPROVED, name_);
  ASSERT_EQ(approved.status, ERROR_SUCCESS);
  EXPECT_EQ(approved.type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(approved.data, (std::vector<BYTE>{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Switched off in Windows' own settings: a timestamp after the state.
  const BYTE off[12] = {0x03, 0, 0, 0, 0x10, 0x4e, 0x9d, 0x2a, 0x6b, 0x12, 0xd9, 0x01};
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, APPROVED, name_.c_str(), REG_BINARY, off, sizeof off), ERROR_SUCCESS);
  EXPECT_FALSE(tavrin::is_autostart_enabled(*registry_, entry_).value());
  // Disabling leaves the approval value; enabling again overwrites it.
  ASSERT_TRUE(tavrin::disable_autostart(*registry_, entry_));
  EXPECT_EQ(read_raw(HKEY_CURRENT_USER, APPROVED, name_).status, ERROR_SUCCESS);
  ASSERT_TRUE(tavrin::enable_autostart(*registry_, entry_));
  EXPECT_EQ(read_raw(HKEY_CURRENT_USER, APPROVED, name_).data,
            (std::vector<BYTE>{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(tavrin::is_autostart_enabled(*registry_, entry_).value());
}

// The test is skipped when the prefix already has the key, since it checks that enabling does not
// create it.
TEST_F(RealRegistryAutostart, NoApprovalKeyNoApprovalValue) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, APPROVED, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    GTEST_SKIP() << "this prefix keeps a StartupApproved key";
  }
  ASSERT_TRUE(tavrin::enable_autostart(*registry_, entry_));
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, APPROVED, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(tavrin::is_autostart_enabled(*registry_, entry_).value());
}

// A REG_DWORD under the Run name makes the query fail rather than answer false. A REG_EXPAND_SZ
// with different text counts as enabled.
TEST_F(RealRegistryAutostart, WrongValueTypeIsAnError) {
  const DWORD one = 1;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, RUN, name_.c_str(), REG_DWORD, &one, sizeof one), ERROR_SUCCESS);
  EXPECT_FALSE(tavrin::is_autostart_enabled(*registry_, entry_));
  const std::wstring expand = L"%ProgramFiles%\\Tavrin\\tavrin.exe --hidden";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, RUN, name_.c_str(), REG_EXPAND_SZ, expand.c_str(),
                            static_cast<DWORD>((expand.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EXPECT_TRUE(tavrin::is_autostart_enabled(*registry_, entry_).value());
}

// With MachineThenUser the value goes to the machine hive when the process may write there,
// otherwise to the user hive; either way disabling leaves nothing in the machine hive.
TEST_F(RealRegistryAutostart, AsAdministratorTheMachineHiveIsUsed) {
  entry_.hive_mode = AutostartHiveMode::MachineThenUser;
  ASSERT_TRUE(tavrin::enable_autostart(*registry_, entry_));
  if (read_raw(HKEY_LOCAL_MACHINE, RUN, name_).status != ERROR_SUCCESS) {
    // Not elevated: the user's hive took it.
    EXPECT_EQ(read_raw(HKEY_CURRENT_USER, RUN, name_).status, ERROR_SUCCESS);
  } else {
    EXPECT_EQ(read_raw(HKEY_CURRENT_USER, RUN, name_).status, ERROR_FILE_NOT_FOUND);
  }
  EXPECT_TRUE(tavrin::is_autostart_enabled(*registry_, entry_).value());
  ASSERT_TRUE(tavrin::disable_autostart(*registry_, entry_));
  EXPECT_EQ(read_raw(HKEY_LOCAL_MACHINE, RUN, name_).status, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(tavrin::is_autostart_enabled(*registry_, entry_).value());
}

// The path starts with a drive letter, colon and backslash and ends with the test program's name;
// the plugin's entry uses that same path and the fixed name checked below.
TEST(WindowsAutostartFacility, EntryPointsAtTheRunningExecutable) {
  auto path = tavrin::current_executable_path();
  ASSERT_TRUE(path) << path.error().describe();
  EXPECT_TRUE(path->ends_with("\\win_tests.exe")) << *path;
  EXPECT_EQ(path->substr(1, 2), ":\\") << *path;

  std::vector<std::unique_ptr<webshell::Plugin>> plugins;
  plugins.push_back(std::make_unique<tavrin::AutostartPlugin>(std::vector<std::string>{"--hidden"}));
  auto t = tavrin::testing::make_test_app(std::move(plugins));
  auto* autostart = tavrin::find_autostart(t.app);
  ASSERT_NE(autostart, nullptr);
  EXPECT_EQ(autostart->entry().executable_path, *path);
  EXPECT_EQ(autostart->entry().name, "Tavrin");
}

}  // namespace
