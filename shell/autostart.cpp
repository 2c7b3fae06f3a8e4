/*
 * Builds the autostart plugin. It keeps the launch arguments and two replaceable hooks. On
 * initialize it joins the package name, the executable path and the arguments into an entry, then
 * has the factory build a platform store from it. Enable, disable and is_enabled forward to that
 * store and fail until initialize has made it.
 */
#include "shell/autostart.h"

#include "shell/autostart_platform.h"

namespace tavrin {

AutostartPlugin::AutostartPlugin(std::vector<std::string> launch_arguments, ExecutablePathFn executable_path,
                                 StoreFactory make_store)
    : launch_arguments_(std::move(launch_arguments)),
      executable_path_(executable_path ? std::move(executable_path) : ExecutablePathFn(current_executable_path)),
      make_store_(make_store ? std::move(make_store) : StoreFactory(platform_autostart_store)) {}

webshell::Result<void> AutostartPlugin::initialize(webshell::App& app) {
  auto path = executable_path_();
  if (!path) return webshell::fail("autostart: cannot determine the executable path: " + path.error().describe());
  // The entry always uses MachineThenUser. A second initialize replaces both the entry and the
  // store.
  entry_ = AutostartEntry{app.context().package.name, std::move(*path), launch_arguments_,
                          AutostartHiveMode::MachineThenUser};
  store_ = make_store_(entry_);
  return {};
}

webshell::Result<void> AutostartPlugin::enable() {
  if (!store_) return webshell::fail("autostart: not initialised");
  return store_->enable();
}

webshell::Result<void> AutostartPlugin::disable() {
  if (!store_) return webshell::fail("autostart: not initialised");
  return store_->disable();
}

webshell::Result<bool> AutostartPlugin::is_enabled() {
  if (!store_) return webshell::fail("autostart: not initialised");
  return store_->is_enabled();
}

AutostartPlugin* find_autostart(const webshell::App& app) {
  // A plugin with the autostart name but another type is skipped, and the search goes on.
  for (const auto& plugin : app.core().plugins())
    if (plugin->name() == AUTOSTART_PLUGIN_NAME)
      if (auto* autostart = dynamic_cast<AutostartPlugin*>(plugin.get())) return autostart;
  return nullptr;
}

}  // namespace tavrin
