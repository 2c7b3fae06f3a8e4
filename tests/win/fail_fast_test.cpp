// A start-up failure ends the process at once with the fail-fast status and the message.
#include <gtest/gtest.h>

#include <windows.h>

#include "webshell/fail_fast.h"

namespace {

TEST(WindowsFailFastDeathTest, EndsWithStackBufferOverrunStatusAfterTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(webshell::fail_fast("error while running Tavrin: boom"),
              testing::ExitedWithCode(static_cast<int>(STATUS_STACK_BUFFER_OVERRUN)),
              "error while running Tavrin: boom");
}

}  // namespace
