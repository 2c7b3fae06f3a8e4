#pragma once
// When the tray item connects to the session bus again after its connection failed or was
// lost: at once after a connection on which a watcher kept the item for a while, otherwise
// after a pause that doubles each time, up to a limit. A registration alone does not count:
// a bus that drops the item right after each one would otherwise be asked again at once,
// hundreds of times a second. The caller gives the time, so a test can give its own.
#include <algorithm>
#include <chrono>
#include <optional>

namespace webshell::gtk {

class ReconnectBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a watcher must keep the item before the pauses start again from none.
  static constexpr std::chrono::seconds STEADY{60};
  static constexpr std::chrono::seconds LONGEST_PAUSE{32};

  // A watcher took the item.
  void registered(Clock::time_point now) {
    if (!registered_since_) registered_since_ = now;
  }
  // No watcher has the item any more, though the connection may still be there.
  void unregistered() { registered_since_.reset(); }

  // The connection failed or was lost: the pause before the next attempt.
  std::chrono::seconds pause_after_loss(Clock::time_point now) {
    if (registered_since_ && now - *registered_since_ >= STEADY) next_pause_ = {};
    registered_since_.reset();
    const std::chrono::seconds pause = next_pause_;
    next_pause_ = std::clamp(2 * next_pause_, std::chrono::seconds(1), LONGEST_PAUSE);
    return pause;
  }

 private:
  std::optional<Clock::time_point> registered_since_;
  std::chrono::seconds next_pause_{0};
};

}  // namespace webshell::gtk
