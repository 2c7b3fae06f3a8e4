#pragma once
// The autostart facility: starts the program with the user's session, with the launch
// arguments it was registered with. It builds its entry when the application is built and
// offers enable, disable and is-enabled to the shell.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/autostart_entry.h"
#include "webshell/app.h"
#include "webshell/plugin.h"

namespace tavrin {

inline constexpr std::string_view AUTOSTART_PLUGIN_NAME = "autostart";

// Where the platform keeps the entry: registry values on Windows, a desktop entry on Linux.
class AutostartStore {
 public:
  virtual ~AutostartStore() = default;
  virtual webshell::Result<void> enable() = 0;
  virtual webshell::Result<void> disable() = 0;
  virtual webshell::Result<bool> is_enabled() = 0;
};

class AutostartPlugin final : public webshell::Plugin {
 public:
  using ExecutablePathFn = std::function<webshell::Result<std::string>()>;
  using StoreFactory = std::function<std::unique_ptr<AutostartStore>(const AutostartEntry&)>;

  // The platform's executable path and store unless a test hands its own.
  explicit AutostartPlugin(std::vector<std::string> launch_arguments, ExecutablePathFn executable_path = {},
                           StoreFactory make_store = {});

  std::string_view name() const override { return AUTOSTART_PLUGIN_NAME; }
  // Builds the entry from the package name, the executable path and the launch arguments;
  // fails when the executable path cannot be determined.
  webshell::Result<void> initialize(webshell::App& app) override;

  const AutostartEntry& entry() const { return entry_; }
  webshell::Result<void> enable();
  webshell::Result<void> disable();
  webshell::Result<bool> is_enabled();

 private:
  std::vector<std::string> launch_arguments_;
  ExecutablePathFn executable_path_;
  StoreFactory make_store_;
  AutostartEntry entry_;
  std::unique_ptr<AutostartStore> store_;
};

// The application's autostart facility, or null when none is registered.
AutostartPlugin* find_autostart(const webshell::App& app);

}  // namespace tavrin
