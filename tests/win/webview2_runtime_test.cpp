// Finding the WebView2 runtime, and the options the environment is created with.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <utility>

#include "webshell/win32/webview2_environment_win.h"
#include "webshell/win32/webview2_runtime_win.h"

namespace {

using webshell::win32::RuntimeSearch;
using webshell::win32::WebView2Runtime;

// The channel keys the fake machine stores updater values under; the cases below show a channel is
// tried before the next one, with both hives checked within each channel.
constexpr wchar_t STABLE[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t BETA[] = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr wchar_t CANARY[] = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";

std::filesystem::path dll_in(const std::wstring& folder) {
  return std::filesystem::path(folder) / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

// A machine made of an environment variable, updater values and the files that exist.
struct FakeMachine {
  // What override_folder reports: nullopt means the variable is unset, and the "empty variable
  // searches" case shows an empty string also falls through to the registry search.
  std::optional<std::wstring> variable;
  // Updater values keyed by hive and channel text; a missing key makes install_folder return
  // nullopt.
  std::map<std::pair<HKEY, std::wstring>, std::wstring> values;
  // The only paths file_exists reports as present.
  std::set<std::filesystem::path> files;
  // Counts install_folder calls, so a test can prove the registry search never started.
  int registry_reads = 0;

  // The callbacks capture this, so the machine must outlive the search, and fields changed after
  // the search is built are still seen.
  RuntimeSearch search() {
    RuntimeSearch s;
    s.override_folder = [this] { return variable; };
    s.install_folder = [this](HKEY hive, std::wstring_view channel) -> std::optional<std::wstring> {
      ++registry_reads;
      auto it = values.find({hive, std::wstring(channel)});
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
    s.file_exists = [this](const std::filesystem::path& p) { return files.contains(p); };
    return s;
  }
  // With with_dll false the folder is recorded but its library is absent, so the folder fails the
  // file check.
  void install(HKEY hive, const wchar_t* channel, std::wstring folder, bool with_dll = true) {
    if (with_dll) files.insert(dll_in(folder));
    values[{hive, channel}] = std::move(folder);
  }
};

// A folder from the variable wins over an installed stable runtime and is reported as FixedVersion
// without a single registry read.
TEST(WebView2Runtime, FolderFromTheVariableIsAFixedVersionRuntimeAndNothingIsSearched) {
  FakeMachine machine;
  machine.variable = L"C:\\standin";
  machine.files.insert(dll_in(L"C:\\standin"));
  machine.install(HKEY_LOCAL_MACHINE, STABLE, L"C:\\edge\\120.0.2210.91");
  auto found = webshell::win32::find_webview2_runtime(machine.search());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->dll, dll_in(L"C:\\standin"));
  EXPECT_EQ(found->type, WebView2Runtime::Type::FixedVersion);
  EXPECT_EQ(machine.registry_reads, 0);

  // The variable names a folder without the runtime: not found, and still no search.
  machine.files.erase(dll_in(L"C:\\standin"));
  // Without the library the search fails outright instead of falling back to the stable install
  // added above.
  EXPECT_FALSE(webshell::win32::find_webview2_runtime(machine.search()));
  EXPECT_EQ(machine.registry_reads, 0);
}

TEST(WebView2Runtime, InstalledChannelsInOrderMachineBeforeUser) {
  struct Case {
    const char* name;
    std::function<void(FakeMachine&)> arrange;
    std::optional<std::wstring> expected_folder;
  };
  // Each case starts from a fresh machine; the last two cases show the version is read from the
  // folder's last name, so "Edge" fails and a trailing separator still yields 120.0.1.0.
  const Case cases[] = {
      {"nothing installed", [](FakeMachine&) {}, std::nullopt},
      {"empty variable searches",
       [](FakeMachine& m) {
         m.variable = L"";
         m.install(HKEY_CURRENT_USER, STABLE, L"C:\\u\\120.0.1.0");
       },
       L"C:\\u\\120.0.1.0"},
      {"machine before user",
       [](FakeMachine& m) {
         m.install(HKEY_CURRENT_USER, STABLE, L"C:\\u\\121.0.1.0");
         m.install(HKEY_LOCAL_MACHINE, STABLE, L"C:\\m\\120.0.1.0");
       },
       L"C:\\m\\120.0.1.0"},
      {"stable before beta",
       [](FakeMachine& m) {
         m.install(HKEY_LOCAL_MACHINE, BETA, L"C:\\b\\122.0.1.0");
         // A user-hive stable install beats a machine-hive beta one, so channel order comes before
         // hive order.
         m.install(HKEY_CURRENT_USER, STABLE, L"C:\\s\\120.0.1.0");
       },
       L"C:\\s\\120.0.1.0"},
      {"too old a version is passed over",
       [](FakeMachine& m) {
         m.install(HKEY_LOCAL_MACHINE, STABLE, L"C:\\s\\86.0.615.99");
         m.install(HKEY_LOCAL_MACHINE, CANARY, L"C:\\c\\86.0.616.0");
       },
       L"C:\\c\\86.0.616.0"},
      {"a folder without the runtime's library is passed over",
       [](FakeMachine& m) {
         // The first folder that passes wins: user 119 is taken over machine 120 because 120 lacks
         // the library, so versions are not compared across candidates.
         m.install(HKEY_LOCAL_MACHINE, STABLE, L"C:\\s\\120.0.1.0", false);
         m.install(HKEY_CURRENT_USER, STABLE, L"C:\\u\\119.0.1.0");
       },
       L"C:\\u\\119.0.1.0"},
      {"a folder not named by a version is passed over",
       [](FakeMachine& m) { m.install(HKEY_LOCAL_MACHINE, STABLE, L"C:\\Program Files\\Edge"); }, std::nullopt},
      {"a trailing separator still names the version",
       [](FakeMachine& m) { m.install(HKEY_LOCAL_MACHINE, STABLE, L"C:\\s\\120.0.1.0\\"); }, L"C:\\s\\120.0.1.0\\"},
  };
  for (const auto& c : cases) {
    FakeMachine machine;
    c.arrange(machine);
    auto found = webshell::win32::find_webview2_runtime(machine.search());
    // A case with no expected folder must find nothing, and the path and type checks are skipped.
    if (!c.expected_folder) {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->dll, dll_in(*c.expected_folder)) << c.name;
    EXPECT_EQ(found->type, WebView2Runtime::Type::Installed) << c.name;
  }
}

TEST(WebView2Runtime, VersionsFromTheOldestSupportedOn) {
  for (const wchar_t* ok : {L"86.0.616.0", L"86.0.616.1", L"86.1.0.0", L"87.0.0.0", L"120.0.2210.91"})
    EXPECT_TRUE(webshell::win32::runtime_version_supported(ok)) << ok;
  for (const wchar_t* bad : {L"86.0.615.999", L"85.9.9999.9", L"", L"120", L"120.0.1", L"120.0.1.0.0", L"120..1.0",
                             L"120.0.1.x", L"a.b.c.d", L" 120.0.1.0", L"99999999999.0.0.0"})
    EXPECT_FALSE(webshell::win32::runtime_version_supported(bad)) << bad;
}

// The updater's value is read from the 32-bit view of the registry.
TEST(WebView2Runtime, SystemSearchReadsTheUpdatersValueInThe32BitView) {
  // A real folder named by a version, so the folder passes the version check as well as the file
  // check.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / L"webview2-search" / L"120.0.1.0";
  std::filesystem::create_directories(dll_in(folder.wstring()).parent_path());
  { std::ofstream(dll_in(folder.wstring())) << "stand-in"; }
  std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\") + CANARY;
  HKEY handle = nullptr;
  // KEY_WOW64_32KEY writes into the 32-bit view, so the search only finds this value if it reads
  // that view.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  std::wstring value = folder.wstring();
  // The byte count includes the terminating null: (size + 1) * 2 bytes.
  RegSetValueExW(handle, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);

  RuntimeSearch search = RuntimeSearch::system();
  // The real environment variable is replaced, so a runtime named on the test machine cannot skip
  // the registry search.
  search.override_folder = [] { return std::optional<std::wstring>(); };
  auto found = webshell::win32::find_webview2_runtime(search);

  // Clean-up happens before the assertions, so a failing ASSERT cannot leave the key or the folder
  // behind.
  RegDeleteKeyExW(HKEY_CURRENT_USER, key.c_str(), KEY_WOW64_32KEY, 0);
  std::filesystem::remove_all(folder.parent_path());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->dll, dll_in(folder.wstring()));
}

// Copies a string allocated by COM and frees it. A null pointer becomes "<null>", so it fails the
// comparison instead of building a wstring from null.
std::wstring take(LPWSTR text) {
  std::wstring out = text ? text : L"<null>";
  CoTaskMemFree(text);
  return out;
}

TEST(WebView2EnvironmentOptions, BrowserArgumentsAndTargetVersionAndNothingElse) {
  auto options = webshell::win32::make_environment_options();
  LPWSTR text = nullptr;
  ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
  EXPECT_EQ(take(text),
            L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            L"--autoplay-policy=no-user-gesture-required");
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
  // The same version the runtime search takes as its oldest supported one.
  EXPECT_EQ(take(text), L"86.0.616.0");
  ASSERT_EQ(options->get_Language(&text), S_OK);
  EXPECT_EQ(take(text), L"");
  BOOL sso = TRUE;
  ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso), S_OK);
  EXPECT_FALSE(sso);

  // A plain COM object: its own interface and IUnknown, nothing newer.
  IUnknown* unknown = nullptr;
  ASSERT_EQ(options->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&unknown)), S_OK);
  unknown->Release();
  // Preset to non-null, so the test proves that a failed QueryInterface clears the out pointer.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(options->QueryInterface(__uuidof(ICoreWebView2Environment), &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // Its one owner is the pointer it came in.
  options->AddRef();
  EXPECT_EQ(options->Release(), 1u);
}

}  // namespace
