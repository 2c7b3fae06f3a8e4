#include "shell/startup.h"

#include <algorithm>

#include "context/app_context.h"
#include "shell/constants.h"
#include "shell/main_window.h"
#include "webshell/fail_fast.h"

namespace tavrin {

bool scan_hidden(const std::vector<std::string>& args) {
  return std::ranges::find(args, HIDDEN_ARG) != args.end();
}

void register_facilities(webshell::Builder& builder) {
  (void)builder;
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
