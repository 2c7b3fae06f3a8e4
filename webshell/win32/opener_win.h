#pragma once
// Hands a URL to the Windows shell, which opens it with the default handler for its kind.
#include <string>
#include <string_view>

#include "webshell/result.h"

namespace webshell::win32 {

// The shell puts the address into the handler's command line as it is, usually between
// quotes: a quote or a blank inside (possible in mailto: and tel: addresses) would split it.
// Written as %22 and %20 they keep it one argument and name the same address.
std::string shell_argument_form(std::string_view url);

Result<void> shell_open_url(const std::string& url);

}  // namespace webshell::win32
