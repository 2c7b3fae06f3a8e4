#include "shell/startup.h"

#include <algorithm>

#include "context/app_context.h"
#include "shell/autostart.h"
#include "shell/constants.h"
#include "shell/main_window.h"
#include "shell/second_instance.h"
#include "webshell/fail_fast.h"
#include "webshell/opener.h"
#include "webshell/single_instance.h"
#include "webshell/window_state.h"

namespace tavrin {

bool scan_hidden(const std::vector<std::string>& args) {
  return std::ranges::find(args, HIDDEN_ARG) != args.end();
}

// Their order is also the order in which they are initialised and told of run events.
void register_facilities(webshell::Builder& builder) {
  // 1. single-instance: a later launch hands over to the running client and ends here.
  builder.plugin(webshell::make_single_instance_plugin(on_second_instance));
  // 2. window-state: every kind of state, the companion window excluded.
  builder.plugin(std::make_unique<webshell::WindowStatePlugin>(webshell::WindowStateSettings{
      webshell::WindowStateFlags::ALL, std::string(WINDOW_STATE_FILE), {std::string(COMPANION_WINDOW_LABEL)}}));
  // 3. opener: default settings; its page script goes to every page of both windows.
  builder.plugin(webshell::make_opener_plugin());
  // 4. autostart: starts the client hidden with the session; the entry is named after the package.
  builder.plugin(std::make_unique<AutostartPlugin>(std::vector<std::string>{std::string(HIDDEN_ARG)}));
}

int run_client(const std::vector<std::string>& args, std::unique_ptr<webshell::Backend> backend) {
  const bool start_hidden = scan_hidden(args);

  webshell::Builder builder;
  register_facilities(builder);
  builder.asset_origin(std::string(ASSET_SCHEME), std::string(ASSET_HOST));
  builder.setup([start_hidden](webshell::App& app) { return setup_app(app, start_hidden); });

  webshell::AppContext context = build_context_on_startup_thread();

  auto app = builder.build(std::move(context), std::move(backend));
  if (!app) webshell::fail_fast("error while running Tavrin: " + app.error().describe());
  return app->run();
}

}  // namespace tavrin
