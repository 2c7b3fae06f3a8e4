#include "shell/main_window.h"

#include "context/embedded_asset_table.h"
#include "shell/autostart_first_run.h"
#include "shell/companion_window.h"
#include "shell/constants.h"
#include "shell/markers.h"
#include "shell/navigation.h"
#include "shell/page_script.h"
#include "shell/tray_menu.h"

namespace tavrin {
namespace {

webshell::WebviewUrl start_page() { return webshell::WebviewUrl::app(std::string(START_PAGE_KEY.substr(1))); }

}  // namespace

webshell::Result<void> setup_app(webshell::App& app, bool start_hidden) {
  // 1-2. Main window: the start page, the page script for service pages, the policy.
  webshell::WindowBuilder builder(app, std::string(MAIN_WINDOW_LABEL), start_page());
  builder.title(std::string(MAIN_WINDOW_TITLE))
      .inner_size(MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT)
      .min_inner_size(MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT)
      .center()
      .visible(!start_hidden)
      .initialization_script(build_page_script(), /*main_frame_only=*/true)
      .on_navigation([app = app.weak()](const webshell::Url& url) {
        auto live = app.lock();
        return live && on_main_navigation(*live, url);
      })
      .on_web_view_restart(main_restart_address)
      .on_new_window(new_window_policy(app))
      .disable_drag_drop_handler();

  // 3. Build; the window-state facility restores the saved geometry inside the build.
  auto main_window = builder.build();
  if (!main_window) return std::unexpected(main_window.error());

  // 4. Closing hides.
  webshell::Window window = *main_window;
  (void)window.on_window_event([weak = window.weak()](webshell::WindowEvent& event) {
    if (auto window = weak.lock()) hide_on_close(*window, event);
  });

  // 5. The assistant flag.
  const bool assistant_off = flag_exists(app, ASSISTANT_OFF_FLAG);

  // 6. The companion window, click-through.
  if (auto buddy = create_companion_window(app, assistant_off); !buddy) return std::unexpected(buddy.error());

  // 7. First-run autostart; whether autostart is on sets the tray's check mark.
  const bool autostart_on = first_run_autostart(app);

  // 8. The tray menu and icon.
  if (auto tray = create_tray(app, assistant_off, autostart_on); !tray) return tray;

  // 9.
  return {};
}

webshell::WebviewUrl main_restart_address(const std::optional<webshell::Url>& last) {
  if (last && is_service_url(*last)) return webshell::WebviewUrl::external(*last);
  return start_page();
}

void hide_on_close(webshell::Window& main_window, webshell::WindowEvent& event) {
  if (event.kind() != webshell::WindowEventKind::CloseRequested) return;
  event.prevent_close();
  (void)main_window.hide();
}

void show_main(const webshell::App& app) {
  auto window = app.get_window(std::string(MAIN_WINDOW_LABEL));
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace tavrin
