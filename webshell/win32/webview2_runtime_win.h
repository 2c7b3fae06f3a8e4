#pragma once
// Finding the WebView2 runtime: a fixed-version folder named by the environment, or the
// newest channel's install folder recorded by the runtime's updater in the registry.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace webshell::win32 {

// Names a fixed-version runtime folder; no search is done when it is set. The program never
// sets it; tests do, to point at a stand-in runtime.
inline constexpr wchar_t BROWSER_FOLDER_VARIABLE[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

struct WebView2Runtime {
  enum class Type : int { Installed = 0, FixedVersion = 1 };
  std::filesystem::path dll;  // <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
  Type type = Type::Installed;
};

// What the search reads; the system's own by default, the tests' in tests.
struct RuntimeSearch {
  std::function<std::optional<std::wstring>()> override_folder;
  // The updater's EBWebView value for a channel (its GUID in braces) under the hive.
  std::function<std::optional<std::wstring>(HKEY hive, std::wstring_view channel)> install_folder;
  std::function<bool(const std::filesystem::path&)> file_exists;

  static RuntimeSearch system();
};

// The runtime to load, or nullopt when none is usable.
std::optional<WebView2Runtime> find_webview2_runtime(const RuntimeSearch& search = RuntimeSearch::system());

// True for a four-part version ("120.0.2210.91") no older than the oldest runtime we use.
bool runtime_version_supported(std::wstring_view version);

}  // namespace webshell::win32
