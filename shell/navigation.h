#pragma once
// Where each window's pages may go.
#include "webshell/app.h"
#include "webshell/url.h"

namespace tavrin {

bool on_main_navigation(const webshell::App& app, const webshell::Url& url);

}  // namespace tavrin
