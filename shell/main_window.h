#pragma once
// The setup step: everything the user sees is created here, once, in a fixed order.
#include <optional>

#include "webshell/app.h"

namespace tavrin {

webshell::Result<void> setup_app(webshell::App& app, bool start_hidden);

// Where the main window's page goes when its web view has been made again: back to the
// service page it last showed; from anywhere else (the start page, a sign-in page) to the
// start page.
webshell::WebviewUrl main_restart_address(const std::optional<webshell::Url>& last);

// Keeps the main window alive when the user closes it: it only hides.
void hide_on_close(webshell::Window& main_window, webshell::WindowEvent& event);

// Brings the main window to the front: unminimise, show, focus; errors are dropped.
void show_main(const webshell::App& app);

}  // namespace tavrin
