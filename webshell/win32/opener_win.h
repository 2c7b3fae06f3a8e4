#pragma once
// Hands a URL to the Windows shell, which opens it with the default handler for its kind.
#include <string>

#include "webshell/result.h"

namespace webshell::win32 {

Result<void> shell_open_url(const std::string& url);

}  // namespace webshell::win32
