/*
 * Builds the companion window: its page URL from the service origin and a bottom-right position on
 * the primary monitor in logical units. The window is transparent, undecorated, always on top and
 * click-through. Its navigation and new-window requests go to the shell's policies.
 */
#include "shell/companion_window.h"

#include <cmath>

#include "shell/constants.h"
#include "shell/navigation.h"
#include "webshell/fail_fast.h"

namespace tavrin {

webshell::Url companion_page_url(std::string_view origin, bool assistant_off) {
  std::string text = std::string(origin) + std::string(COMPANION_PAGE_PATH);
  if (assistant_off) text += ASSISTANT_OFF_QUERY;
  auto url = webshell::Url::parse(text);
  // A URL that does not parse ends the program through fail_fast instead of returning an error.
  if (!url) webshell::fail_fast("buddy url: " + url.error().describe());
  return *url;
}

webshell::Url buddy_url(bool assistant_off) { return companion_page_url(service_origin(), assistant_off); }

webshell::LogicalPosition companion_position(const webshell::App& app) {
  auto monitor = app.primary_monitor();
  if (!monitor) return COMPANION_FALLBACK_POSITION;
  double scale = monitor->scale_factor;
  // A factor that is not a usable number counts as no scaling.
  if (!std::isnormal(scale) || scale < 0) scale = 1.0;
  return {monitor->size.width / scale - COMPANION_WIDTH - COMPANION_MARGIN_RIGHT,
          monitor->size.height / scale - COMPANION_HEIGHT - COMPANION_MARGIN_BOTTOM};
}

webshell::Result<webshell::Window> create_companion_window(webshell::App& app, bool assistant_off) {
  const webshell::LogicalPosition position = companion_position(app);
  const webshell::Url url = buddy_url(assistant_off);
  auto window = webshell::WindowBuilder(app, std::string(COMPANION_WINDOW_LABEL), webshell::WebviewUrl::external(url))
                    .title(std::string(COMPANION_TITLE))
                    .inner_size(COMPANION_WIDTH, COMPANION_HEIGHT)
                    .position(position.x, position.y)
                    .resizable(false)
                    .transparent(true)
                    .decorations(false)
                    .shadow(false)
                    .always_on_top(true)
                    .focused(false)
                    .skip_taskbar(true)
                    .visible_on_all_workspaces(true)
                    .visible(true)
                    .on_navigation([app = app.weak()](const webshell::Url& target) {
                      // The callback holds only a weak handle, so once the app is gone every
                      // navigation is refused.
                      auto live = app.lock();
                      return live && on_buddy_navigation(*live, target);
                    })
                    .on_new_window(buddy_new_window_policy(app), new_window_policy(app))
                    .build();
  // A build failure is returned as is. A built window is then set to ignore cursor events, and a
  // failure there is disregarded.
  if (!window) return window;
  (void)window->set_ignore_cursor_events(true);
  return window;
}

}  // namespace tavrin
