#pragma once
// The setup step's autostart part: switch autostart on once, on the first run.
#include "webshell/app.h"

namespace tavrin {

// On the first run (no "autostart-init" marker) enables autostart and writes the marker,
// whether or not enabling worked, so it is tried only once. Then, on every run, tells
// whether autostart is on; an error counts as off.
bool first_run_autostart(const webshell::App& app);

}  // namespace tavrin
