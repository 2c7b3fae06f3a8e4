// A URL handler for tests: appends the address it was given, as one line of UTF-8, to the
// file that URL_RECORD_FILE names. The tests register it for http, https, mailto and tel in
// their Wine prefix, so that nothing reaches the machine's real browser.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  wchar_t file[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"URL_RECORD_FILE", file, MAX_PATH);
  if (!args || count < 2 || n == 0 || n >= MAX_PATH) return 1;
  int size = WideCharToMultiByte(CP_UTF8, 0, args[1], -1, nullptr, 0, nullptr, nullptr);
  std::string line(std::size_t(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, args[1], -1, line.data(), size, nullptr, nullptr);
  FILE* out = _wfopen(file, L"ab");
  if (!out) return 1;
  std::fprintf(out, "%s\n", line.c_str());
  std::fclose(out);
  return 0;
}
