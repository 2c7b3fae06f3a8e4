/*
 * Finds the WebView2 runtime DLL for the backend to load. A non-empty folder from the environment
 * variable settles the search alone: its DLL must exist, or the search fails without trying the
 * installed channels. Otherwise each release channel is tried from stable to canary, machine-wide
 * before per-user, using the install folder from the updater's registry key. Folders whose version
 * name is below the minimum are skipped, and the first one whose DLL exists wins. RuntimeSearch
 * bundles the environment, registry and file lookups so tests can replace them.
 */
#include "webshell/win32/webview2_runtime_win.h"

#include <array>
#include <cstdint>
#include <system_error>
#include <vector>

namespace webshell::win32 {
namespace {

// Release channels, most stable first: the first usable one wins.
constexpr std::array<std::wstring_view, 4> CHANNELS = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // stable
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // beta
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // dev
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // canary
};
constexpr std::array<std::uint32_t, 4> OLDEST_VERSION = {86, 0, 616, 0};
constexpr wchar_t CLIENT_STATE_KEY[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\";

std::filesystem::path runtime_dll(const std::filesystem::path& folder) {
  return folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

// Accepts exactly four dot-separated decimal parts that each fit in 32 bits. "100.0.1185.36"
// parses, while "100.0", "1..2.3", "1.2.3.4.5" and an empty string all give nullopt.
std::optional<std::array<std::uint32_t, 4>> parse_version(std::wstring_view text) {
  std::array<std::uint32_t, 4> parts{};
  std::size_t index = 0;
  std::uint64_t value = 0;
  bool digits = false;
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') {
      value = value * 10 + std::uint64_t(c - L'0');
      // Checking after every digit keeps the 64-bit accumulator from overflowing.
      if (value > 0xFFFFFFFFu) return std::nullopt;
      digits = true;
    } else if (c == L'.' && digits && index < 3) {
      parts[index++] = std::uint32_t(value);
      value = 0;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (!digits || index != 3) return std::nullopt;
  parts[3] = std::uint32_t(value);
  return parts;
}

std::optional<std::wstring> read_install_folder(HKEY hive, std::wstring_view channel) {
  std::wstring path = std::wstring(CLIENT_STATE_KEY) + std::wstring(channel);
  HKEY key = nullptr;
  // The updater writes its keys in the 32-bit view.
  if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::wstring> folder;
  DWORD size = 0;
  // With a null buffer, this call only reports the size in bytes, including the terminator.
  if (RegGetValueW(key, nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, nullptr, &size) == ERROR_SUCCESS && size) {
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, L"EBWebView", RRF_RT_REG_SZ, nullptr, value.data(), &size) == ERROR_SUCCESS) {
      // size now holds the bytes actually written, and the trailing nulls are stripped so the path
      // holds no terminator.
      value.resize(size / sizeof(wchar_t));
      while (!value.empty() && value.back() == L'\0') value.pop_back();
      folder = std::move(value);
    }
  }
  RegCloseKey(key);
  return folder;
}

}  // namespace

bool runtime_version_supported(std::wstring_view version) {
  auto parts = parse_version(version);
  return parts && *parts >= OLDEST_VERSION;
}

RuntimeSearch RuntimeSearch::system() {
  RuntimeSearch search;
  search.override_folder = []() -> std::optional<std::wstring> {
    DWORD size = GetEnvironmentVariableW(BROWSER_FOLDER_VARIABLE, nullptr, 0);
    if (size == 0) return std::nullopt;
    // The first call counted the terminator, and the second returns the length without it, so the
    // resize drops the null.
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(BROWSER_FOLDER_VARIABLE, value.data(), size));
    return value;
  };
  search.install_folder = read_install_folder;
  search.file_exists = [](const std::filesystem::path& path) {
    std::error_code ec;
    // With the error_code overload, an unreadable path counts as missing instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
  };
  return search;
}

std::optional<WebView2Runtime> find_webview2_runtime(const RuntimeSearch& search) {
  if (auto folder = search.override_folder(); folder && !folder->empty()) {
    std::filesystem::path dll = runtime_dll(*folder);
    if (!search.file_exists(dll)) return std::nullopt;
    return WebView2Runtime{dll, WebView2Runtime::Type::FixedVersion};
  }
  for (std::wstring_view channel : CHANNELS) {
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      auto folder = search.install_folder(hive, channel);
      if (!folder || folder->empty()) continue;
      std::filesystem::path path(*folder);
      // The install folder is named after the version it holds.
      std::wstring version = (path.has_filename() ? path : path.parent_path()).filename().wstring();
      if (!runtime_version_supported(version)) continue;
      std::filesystem::path dll = runtime_dll(path);
      if (search.file_exists(dll)) return WebView2Runtime{dll, WebView2Runtime::Type::Installed};
    }
  }
  return std::nullopt;
}

}  // namespace webshell::win32
