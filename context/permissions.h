#pragma once
// The page-command permissions of the client: the declared catalogue of every page-callable
// facility and the resolved command table that the bridge checks.
#include <map>
#include <string>

#include "webshell/app_context.h"
#include "webshell/result.h"

namespace tavrin {

// "https://" + SERVICE_HOST + "/*": the service's own pages, on its default port.
std::string remote_page_pattern();

// A Remote origin for the service's pages, with a compilation of its own.
webshell::Result<webshell::PageOrigin> parse_remote_page_pattern();

// The declared permissions of the 13 facilities, by catalogue key.
std::map<std::string, webshell::PluginPermissions> build_permission_catalogue();

// The catalogue and the resolved table; fails when a pattern does not compile.
webshell::Result<webshell::PermissionTable> build_permission_table();

}  // namespace tavrin
