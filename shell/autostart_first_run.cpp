/*
 * Enables autostart once, on the first run, and reports its state on every run.
 */
#include "shell/autostart_first_run.h"

#include "shell/autostart.h"
#include "shell/markers.h"

namespace tavrin {

bool first_run_autostart(const webshell::App& app) {
  AutostartPlugin* autostart = find_autostart(app);
  if (!flag_exists(app, AUTOSTART_INIT_FLAG)) {
    if (autostart) (void)autostart->enable();
    // The marker is written even when no plugin is registered, so a plugin added later is not
    // enabled on later runs.
    set_flag(app, AUTOSTART_INIT_FLAG, true);
  }
  if (!autostart) return false;
  auto on = autostart->is_enabled();
  return on.value_or(false);
}

}  // namespace tavrin
