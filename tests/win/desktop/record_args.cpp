// A stand-in URL handler: appends its arguments (after its own path), one per line in
// UTF-8, to the file named by RECORD_ARGS_FILE.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"RECORD_ARGS_FILE", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  FILE* out = _wfopen(path, L"ab");
  if (!out) return 3;
  for (int i = 1; i < argc; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), size, nullptr, nullptr);
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
  }
  std::fclose(out);
  return 0;
}
