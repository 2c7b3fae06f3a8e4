#pragma once
// Facilities registered with the builder. They are initialised, told of windows and told
// of run events in the order of their registration.
#include <string>
#include <string_view>
#include <vector>

#include "webshell/result.h"
#include "webshell/window.h"

namespace webshell {

class App;

enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
  RunEventKind kind;
  int exit_code = 0;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs while the application is built; an error fails the build.
  virtual Result<void> initialize(App&) { return {}; }
  // Scripts the facility adds to every page of every window.
  virtual std::vector<InitScript> page_scripts() const { return {}; }
  // Runs inside a window's build, before the builder returns the window.
  virtual void on_window_created(Window&) {}
  virtual void on_window_event(Window&, const WindowEvent&) {}
  virtual void on_run_event(App&, const RunEvent&) {}
};

}  // namespace webshell
