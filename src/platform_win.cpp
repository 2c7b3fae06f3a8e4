#include <windows.h>
#include <shellapi.h>

#include "src/platform.h"
#include "webshell/win32/com_win.h"
#include "webshell/win32/webview2_host_win.h"
#include "webshell/win32/webview_host.h"

namespace tavrin {

// The command line as Unicode text, split as the system splits it: the C runtime's argv
// would pass it through the ANSI code page and lose what that cannot hold.
std::vector<std::string> process_arguments(int, char**) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!wide) return args;
  for (int i = 0; i < count; ++i) args.push_back(webshell::win32::to_utf8(wide[i]));
  LocalFree(wide);
  return args;
}

std::unique_ptr<webshell::Backend> make_platform_backend() {
  return webshell::win32::make_backend(webshell::win32::webview2_host_factory());
}

}  // namespace tavrin
