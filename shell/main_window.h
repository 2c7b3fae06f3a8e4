#pragma once
// The setup step: everything the user sees is created here, once, in a fixed order.
#include "webshell/app.h"

namespace tavrin {

webshell::Result<void> setup_app(webshell::App& app, bool start_hidden);

// Keeps the main window alive when the user closes it: it only hides.
void hide_on_close(webshell::Window& main_window, webshell::WindowEvent& event);

// Brings the main window to the front: unminimise, show, focus; errors are dropped.
void show_main(const webshell::App& app);

}  // namespace tavrin
