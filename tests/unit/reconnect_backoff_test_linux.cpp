// When the tray item tries the session bus again, on a clock of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "webshell/gtk/reconnect_backoff.h"

namespace {

using namespace std::chrono_literals;
using webshell::gtk::ReconnectBackoff;

const ReconnectBackoff::Clock::time_point T0{};

// A bus that drops the item as soon as a watcher has it: each registration is an attempt.
TEST(ReconnectBackoff, ABusThatDropsEachRegistrationIsAskedAFewTimes) {
  ReconnectBackoff backoff;
  auto now = T0;
  std::vector<long> pauses;
  int attempts_in_20s = 0;
  for (int i = 0; i < 10; ++i) {
    if (now - T0 < 20s) ++attempts_in_20s;
    backoff.registered(now);
    const auto pause = backoff.pause_after_loss(now);
    pauses.push_back(long(pause.count()));
    now += pause;
  }
  EXPECT_EQ(pauses, (std::vector<long>{0, 1, 2, 4, 8, 16, 32, 32, 32, 32}));
  EXPECT_LE(attempts_in_20s, 12);
}

TEST(ReconnectBackoff, PausesStartAgainOnlyAfterTheItemWasKeptAMinute) {
  struct Row {
    const char* what;
    std::chrono::seconds kept;      // from the registration to the loss
    bool watcher_left;              // the watcher went away before the loss
    std::chrono::seconds expected;  // the pause after the loss
  };
  const Row rows[] = {
      {"kept a minute", 60s, false, 0s},
      {"kept not quite a minute", 59s, false, 2s},
      {"the watcher left, the connection stayed an hour", 3600s, true, 2s},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ReconnectBackoff backoff;
    // Two attempts that came to nothing: the next pause would be 2 s.
    backoff.pause_after_loss(T0);
    backoff.pause_after_loss(T0);
    backoff.registered(T0);
    if (row.watcher_left) backoff.unregistered();
    EXPECT_EQ(backoff.pause_after_loss(T0 + row.kept), row.expected);
    // The pause after it doubles from there.
    EXPECT_EQ(backoff.pause_after_loss(T0 + row.kept), row.expected == 0s ? 1s : 4s);
  }
}

// A watcher that comes back on the same connection starts the minute again.
TEST(ReconnectBackoff, AMinuteIsCountedFromTheLatestRegistration) {
  ReconnectBackoff backoff;
  backoff.pause_after_loss(T0);
  backoff.pause_after_loss(T0);
  backoff.registered(T0);
  backoff.unregistered();
  backoff.registered(T0 + 50s);
  EXPECT_EQ(backoff.pause_after_loss(T0 + 70s), 2s);
}

}  // namespace
